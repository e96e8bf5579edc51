// The companion command's SHA-256 against the standard's test vectors and known digests.
#include <gtest/gtest.h>

#include <string>

#include "programs/benchcli/files/sha256.h"

namespace {

TEST(BenchcliSha256, KnownVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits after the padding bit, a second block is needed.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256Hex(c.input), c.digest) << "input of " << c.input.size() << " bytes";
}

// Added piece by piece, as a data file is read, the bytes give the digest of the whole: every
// split of 130 bytes (over two blocks and the padding) into two and into three pieces.
TEST(BenchcliSha256, PiecesGiveTheDigestOfTheWhole) {
    std::string bytes;
    for (int i = 0; i < 130; i++) bytes += (char)(i * 37 + 11);
    const std::string whole = sha256Hex(bytes);
    const unsigned char* data = (const unsigned char*)bytes.data();
    for (size_t a = 0; a <= bytes.size(); a++)
        for (size_t b = a; b <= bytes.size(); b += 7) {
            Sha256 s;
            sha256Start(s);
            sha256Add(s, data, a);
            sha256Add(s, data + a, b - a);
            sha256Add(s, data + b, bytes.size() - b);
            ASSERT_EQ(sha256Finish(s), whole) << "pieces at " << a << " and " << b;
        }
}

}  // namespace
