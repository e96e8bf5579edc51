// Depth keys and the painter's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "geometry/depth_sort.h"
#include "geometry/transform.h"
#include "mesh_test_support.h"

namespace {

// One face per sum, each with three vertices of its own whose depths add up to the sum.
TestMesh facesWithDepthSums(const std::vector<int32_t>& sums) {
    TestMesh t;
    for (size_t i = 0; i < sums.size(); i++) {
        int32_t a = t.addVertex(0, 0, 0), b = t.addVertex(0, 0, 0), c = t.addVertex(0, 0, 0);
        t.addFace(a, b, c);
        transformedVertices[a].z = sums[i] - 1;
        transformedVertices[b].z = 2;
        transformedVertices[c].z = -1;
    }
    t.bind();
    return t;
}

TEST(DepthKeys, AreMinusAQuarterOfTheDepthSum) {
    TestMesh t = facesWithDepthSums({300, 900, 600, -5, -4, 3, 7});
    faceOrder[0] = 99;
    computeDepthKeys(depthKeys, t.mesh);
    std::vector<int32_t> expected = {-75, -225, -150, 2, 1, 0, -1};  // -5 >> 2 = -2, 7 >> 2 = 1
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(depthKeys[i], expected[i]) << i;
        EXPECT_EQ(faceOrder[i], i);
    }
}

TEST(DepthKeys, FarthestFaceIsDrawnFirst) {
    TestMesh t = facesWithDepthSums({300, 900, 600});
    computeDepthKeys(depthKeys, t.mesh);
    sortFaces(0, 2, depthKeys);
    EXPECT_EQ(faceOrder[0], 1u);
    EXPECT_EQ(faceOrder[1], 2u);
    EXPECT_EQ(faceOrder[2], 0u);
}

TEST(SortFaces, SmallCases) {
    struct Case {
        std::vector<int32_t> keys;
        std::vector<uint32_t> order;
    } cases[] = {
        {{5, 3}, {1, 0}},
        {{7}, {0}},
        // By hand: pivot -4 swaps faces 0 and 2; pivot 2 (range 1..4) swaps 1 and 4; pivot 9
        // (range 3..4) swaps the two equal 9s, faces 3 and 1.
        {{2, 9, -4, 9, 0}, {2, 4, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> keys = c.keys;
        for (size_t i = 0; i < keys.size(); i++) faceOrder[i] = (uint32_t)i;
        sortFaces(0, (int32_t)keys.size() - 1, keys.data());
        std::vector<int32_t> sorted = c.keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(keys, sorted);
        for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(faceOrder[i], c.order[i]) << i;
    }
}

TEST(SortFaces, EmptyRangeReadsNothing) {
    faceOrder[0] = 42;
    sortFaces(0, -1, nullptr);
    EXPECT_EQ(faceOrder[0], 42u);
}

// Every face index once, and each position's key is the key its face started with.
void expectPermutationOf(const std::vector<int32_t>& original, const int32_t* keys, size_t n) {
    std::vector<bool> seen(n, false);
    for (size_t i = 0; i < n; i++) {
        ASSERT_LT(faceOrder[i], n);
        ASSERT_FALSE(seen[faceOrder[i]]) << i;
        seen[faceOrder[i]] = true;
        ASSERT_EQ(keys[i], original[faceOrder[i]]) << i;
        if (i > 0) {
            ASSERT_LE(keys[i - 1], keys[i]) << i;
        }
    }
}

TEST(SortFaces, EqualKeysStillNameEveryFaceOnce) {
    std::vector<int32_t> keys(1001, -12);
    for (size_t i = 0; i < keys.size(); i++) faceOrder[i] = (uint32_t)i;
    std::vector<int32_t> original = keys;
    sortFaces(0, (int32_t)keys.size() - 1, keys.data());
    expectPermutationOf(original, keys.data(), keys.size());
}

TEST(SortFaces, LargeMeshSortsFacesBeyond65535) {
    // More faces than a 16-bit index can name, with keys that put the last face first.
    const int32_t n = 70000;
    std::vector<int32_t> keys(n);
    std::mt19937 random(565);
    for (int32_t i = 0; i < n; i++) keys[i] = (int32_t)(random() % 5000) - 2500;
    keys[n - 1] = -100000;
    std::vector<int32_t> original = keys;
    for (int32_t i = 0; i < n; i++) faceOrder[i] = (uint32_t)i;
    sortFaces(0, n - 1, keys.data());
    expectPermutationOf(original, keys.data(), n);
    EXPECT_EQ(faceOrder[0], (uint32_t)(n - 1));
}

TEST(SortFaces, AdversarialOrdersDoNotExhaustTheStack) {
    // Sorted and reversed keys over the whole capacity, and organ-pipe keys, whose middle
    // pivots split off a few keys at a time (so the parts left over are deep).
    struct Case {
        int32_t count;
        int pattern;
    } cases[] = {{MESH_CAPACITY, 0}, {MESH_CAPACITY, 1}, {60000, 2}};
    for (const Case& c : cases) {
        std::vector<int32_t> keys(c.count);
        for (int32_t i = 0; i < c.count; i++) {
            keys[i] = c.pattern == 0 ? i : c.pattern == 1 ? -i : std::min(i, c.count - i);
            faceOrder[i] = (uint32_t)i;
        }
        std::vector<int32_t> original = keys;
        sortFaces(0, c.count - 1, keys.data());
        expectPermutationOf(original, keys.data(), keys.size());
    }
}

}  // namespace
