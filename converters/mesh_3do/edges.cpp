/*
 * Lists each undirected edge once by packing its sorted endpoints into one 64-bit key, so that 5-2
 * and 2-5 meet as the same key.
 */
#include <unordered_set>

#include "converters/mesh_3do/model.h"

void buildEdges(Model& model) {
    std::unordered_set<uint64_t> seen;
    model.edges.clear();
    for (const auto& face : model.faces) {
        for (int k = 0; k < 3; k++) {
            int32_t a = face[k];
            int32_t b = face[(k + 1) % 3];
            uint32_t lo = static_cast<uint32_t>(a < b ? a : b);
            uint32_t hi = static_cast<uint32_t>(a < b ? b : a);
            if (seen.insert((uint64_t(lo) << 32) | hi).second) model.edges.push_back({a, b});
        }
    }
}
