/* A qemu-user TCG plugin that counts the guest instructions a process executes and prints
   "guest_instructions=N" on standard error when it ends (benchmarks/guest_instructions.sh).
   Only the plugin interface's few entry points used here are declared, as qemu defines them:
   GUEST_ICOUNT_API 1 for qemu before 9 (the counter added to inline), 2 for qemu 9 and later
   (a per-CPU scoreboard, summed at the end). Built by the script with the host's C compiler:
     cc -shared -fPIC -O2 -DGUEST_ICOUNT_API=1|2 guest_icount.c -o guest_icount.so */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
typedef void (*tb_trans_cb)(qemu_plugin_id_t, struct qemu_plugin_tb*);
typedef void (*udata_cb)(qemu_plugin_id_t, void*);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, tb_trans_cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, udata_cb, void*);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb*);
enum { INLINE_ADD_U64 = 0 };

#if GUEST_ICOUNT_API == 1
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb*, int op, void* ptr, uint64_t imm);
__attribute__((visibility("default"))) int qemu_plugin_version = 1;
static uint64_t executed;
static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
}
static uint64_t total(void) { return executed; }
static bool prepare(void) { return true; }
#elif GUEST_ICOUNT_API == 2
struct qemu_plugin_scoreboard;
typedef struct {
    struct qemu_plugin_scoreboard* score;
    size_t offset;
} qemu_plugin_u64;
struct qemu_plugin_scoreboard* qemu_plugin_scoreboard_new(size_t element_size);
void qemu_plugin_register_vcpu_tb_exec_inline_per_vcpu(struct qemu_plugin_tb*, int op, qemu_plugin_u64 entry,
                                                       uint64_t imm);
uint64_t qemu_plugin_u64_sum(qemu_plugin_u64 entry);
__attribute__((visibility("default"))) int qemu_plugin_version = 2;
static qemu_plugin_u64 executed;
static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline_per_vcpu(tb, INLINE_ADD_U64, executed, qemu_plugin_tb_n_insns(tb));
}
static uint64_t total(void) { return qemu_plugin_u64_sum(executed); }
static bool prepare(void) {
    executed.score = qemu_plugin_scoreboard_new(sizeof(uint64_t));
    executed.offset = 0;
    return executed.score != NULL;
}
#else
#error "GUEST_ICOUNT_API: 1 (qemu before 9) or 2 (qemu 9 and later)"
#endif

static void ended(qemu_plugin_id_t id, void* unused) {
    (void)id;
    (void)unused;
    fprintf(stderr, "guest_instructions=%llu\n", (unsigned long long)total());
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                                               int argc, char** argv) {
    (void)info;
    (void)argc;
    (void)argv;
    if (!prepare()) return -1;
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, ended, NULL);
    return 0;
}
