// Runs a fuzz target once on each file named on the command line, without libFuzzer, so
// that any compiler's build can replay the corpus as a test. A broken invariant aborts.
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s INPUT...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; i++) {
        FILE* file = fopen(argv[i], "rb");
        if (!file) {
            perror(argv[i]);
            return 1;
        }
        std::vector<uint8_t> bytes;
        int c;
        while ((c = fgetc(file)) != EOF) bytes.push_back((uint8_t)c);
        fclose(file);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        printf("%s: %zu bytes, passed\n", argv[i], bytes.size());
    }
    return 0;
}
