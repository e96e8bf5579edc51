#include "geometry/depth_sort.h"

#include "geometry/transform.h"
#include "platform/fixed_point.h"

int32_t depthKeys[MESH_CAPACITY];
uint32_t faceOrder[MESH_CAPACITY];

void computeDepthKeys(int32_t* keys, const Mesh& mesh) {
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Face& f = mesh.faces[i];
        int32_t sum = wrapAdd(wrapAdd(transformedVertices[f.v0].z, transformedVertices[f.v1].z),
                              transformedVertices[f.v2].z);
        // A quarter of the depth sum, rounded toward minus infinity; only the order matters.
        keys[i] = -(sum >> 2);
        faceOrder[i] = (uint32_t)i;
    }
}

// Quicksort with a middle pivot and Hoare partitioning. Keys equal to the pivot stop both
// scans and are exchanged. The two parts of a partition are sorted independently of each
// other, so the result does not depend on which is done first: the smaller part is sorted
// by recursion and the larger by the loop, which bounds the recursion depth by log2 of
// the face count whatever the keys.
void sortFaces(int32_t lo, int32_t hi, int32_t* keys) {
    while (lo < hi) {
        int32_t pivot = keys[(lo + hi) >> 1];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (keys[i] < pivot) i++;
            while (pivot < keys[j]) j--;
            if (i <= j) {
                int32_t key = keys[i];
                keys[i] = keys[j];
                keys[j] = key;
                uint32_t face = faceOrder[i];
                faceOrder[i] = faceOrder[j];
                faceOrder[j] = face;
                i++;
                j--;
            }
        }
        // Now lo .. j and i .. hi remain (either may be empty).
        if (j - lo < hi - i) {
            sortFaces(lo, j, keys);
            lo = i;
        } else {
            sortFaces(i, hi, keys);
            hi = j;
        }
    }
}
