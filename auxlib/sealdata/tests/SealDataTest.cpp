// SealData.dll loaded by its Windows name through the module layer, checked against published
// DES vectors and OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/module.h"
#include "sealdata/SealData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The library is loaded once for the whole suite, which is why the module and its entries are
// static. Seal and Dec wrap the raw calls for tests that only compare byte vectors; tests about
// refusals, lengths or untouched output call the pointers directly.
class SealDataLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* dir = std::getenv("SUITE_LIB_DIR");
    ASSERT_NE(dir, nullptr);
    module_ = platform::LoadModule(dir, "SealData.dll");
    ASSERT_NE(module_, nullptr);
    // The three lookups are not asserted here. SetUp does that before each test, so a missing
    // export fails the test instead of leading to a call through null.
    seal_ = platform::GetProcAs<SealDataFn>(module_, "SealData");
    dec_ = platform::GetProcAs<DecDataFn>(module_, "DecData");
    bounded_ = platform::GetProcAs<DecDataBoundedFn>(module_, "DecDataBounded");
  }
  // Runs after the last test of the suite. The entry pointers keep their values but must not be
  // called from here on.
  static void TearDownTestSuite() {
    platform::FreeModule(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(seal_, nullptr);
    ASSERT_NE(dec_, nullptr);
    ASSERT_NE(bounded_, nullptr);
  }

  // A negative keyLen stands for the size of key; another value is passed on as it is, so a test
  // can state a length that differs from the vector's. Padding adds 1 to 8 bytes, so plain.size()
  // + 8 is enough room: 15 bytes become 16, and 16 become 24.
  static Bytes Seal(const Bytes& plain, const Bytes& key, int keyLen = -1) {
    Bytes out(plain.size() + 8, 0xEE);
    const int n = seal_(plain.data(), out.data(), static_cast<int>(plain.size()), key.data(),
                        keyLen < 0 ? static_cast<int>(key.size()) : keyLen);
    // A refusal returns 0 and so comes back as an empty vector.
    out.resize(static_cast<size_t>(n));
    return out;
  }
  // The plain text is never longer than the cipher text, so an output of the same size suffices.
  // An empty result means either a refusal or a plain text of zeros only.
  static Bytes Dec(const Bytes& sealed, const Bytes& key) {
    Bytes out(sealed.size(), 0xEE);
    const int n = dec_(sealed.data(), out.data(), static_cast<int>(sealed.size()), key.data(),
                       static_cast<int>(key.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }

  static platform::Module* module_;
  static SealDataFn seal_;
  static DecDataFn dec_;
  static DecDataBoundedFn bounded_;
};

platform::Module* SealDataLibrary::module_ = nullptr;
SealDataFn SealDataLibrary::seal_ = nullptr;
DecDataFn SealDataLibrary::dec_ = nullptr;
DecDataBoundedFn SealDataLibrary::bounded_ = nullptr;

// Takes two digits per byte, so "85E8" gives 85 E8; a single digit left at the end is dropped.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Keeps the low 8 bits of each draw. The callers seed the generator with constants, so a failing
// run can be repeated with the same bytes.
Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// OpenSSL's ECB encipherment of whole blocks with one, two (K1 K2 K1) or three keys.
Bytes OpenSslEcb(const Bytes& in, const Bytes& key) {
  // Only the first parts schedules are filled, and only those are used below.
  DES_key_schedule ks[3];
  const size_t parts = key.size() >= 24 ? 3 : key.size() >= 16 ? 2 : 1;
  for (size_t i = 0; i < parts; ++i) {
    DES_cblock c;
    std::memcpy(c, key.data() + 8 * i, 8);
    // The unchecked call accepts keys with wrong parity and weak keys. Random keys mostly have
    // wrong parity, and the library ignores those bits too.
    DES_set_key_unchecked(&c, &ks[i]);
  }
  Bytes out(in.size());
  // The input must be a multiple of 8 bytes long, since each round copies a full block; callers
  // pad with zeros first.
  for (size_t at = 0; at < in.size(); at += 8) {
    DES_cblock src, dst;
    std::memcpy(src, in.data() + at, 8);
    if (parts == 1)
      DES_ecb_encrypt(&src, &dst, &ks[0], DES_ENCRYPT);
    else
      DES_ecb3_encrypt(&src, &dst, &ks[0], &ks[1], parts == 3 ? &ks[2] : &ks[0], DES_ENCRYPT);
    std::memcpy(out.data() + at, dst, 8);
  }
  return out;
}

TEST_F(SealDataLibrary, FirstBlockMatchesPublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Bytes sealed = Seal(Hex(c.plain), Hex(c.key));
    ASSERT_EQ(sealed.size(), 16u);  // a whole block of zero padding follows
    // In ECB mode a block does not depend on its neighbours, so the first one can be compared
    // alone with a vector that knows no padding.
    EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 8), Hex(c.cipher));
    Bytes back = Hex(c.plain);  // the zero padding takes trailing zero bytes with it
    while (!back.empty() && back.back() == 0) back.pop_back();
    // For the plain text 8000000000000000 only the byte 80 is expected back; for the all-zero one,
    // nothing.
    EXPECT_EQ(Dec(sealed, Hex(c.key)), back);
  }
}

TEST_F(SealDataLibrary, MatchesOpenSslForOneTwoAndThreeKeys) {
  std::mt19937 rng(5111);
  for (int trial = 0; trial < 90; ++trial) {
    // The remainder runs through 0, 1 and 2, giving keys of 8, 16 and 24 bytes with 30 trials
    // each.
    const size_t keyLen = 8 * static_cast<size_t>(1 + trial % 3);
    const Bytes key = Random(rng, keyLen);
    Bytes plain = Random(rng, 1 + rng() % 300);
    plain.back() |= 1;  // no trailing zero, so the round trip is exact
    SCOPED_TRACE(testing::Message() << "key " << keyLen << " len " << plain.size());
    Bytes padded = plain;
    // Repeats the library's padding rule for the reference: 29 bytes grow to 32, and 24 grow to 32
    // as well, because a full last block still gets eight zeros.
    padded.resize(plain.size() + 8 - plain.size() % 8, 0);
    const Bytes sealed = Seal(plain, key);
    EXPECT_EQ(sealed, OpenSslEcb(padded, key));
    EXPECT_EQ(Dec(sealed, key), plain);
  }
}

TEST_F(SealDataLibrary, LengthCases) {
  const Bytes key = Hex("0123456789ABCDEF");
  struct Case {
    int len;
    int result;
  };
  // 32767 is the longest accepted plain text and fills the 32,768-byte limit exactly with one byte
  // of padding. A length of 8 gives 16 because padding is never empty.
  const Case cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {32767, 32768}, {32768, 0}, {-1, 0}};
  // Both buffers are larger than the longest length tried, so even the refused 32768 describes
  // memory that exists.
  static Bytes in(40000, 0x5A), out(40000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(seal_(in.data(), out.data(), c.len, key.data(), 8), c.result);
    const size_t written = static_cast<size_t>(c.result);
    // The eight bytes behind the result must still hold the fill value, which catches one block
    // too many. After a refusal these are the first eight bytes of the buffer.
    for (size_t i = written; i < written + 8; ++i) ASSERT_EQ(out[i], 0xEE) << i;
    if (c.result == 0) {
      EXPECT_EQ(out[0], 0xEE);
    }
  }
  // Length 0: one block of eight zero bytes enciphered.
  std::fill(out.begin(), out.end(), 0xEE);
  ASSERT_EQ(seal_(in.data(), out.data(), 0, key.data(), 8), 8);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), OpenSslEcb(Bytes(8, 0), key));

  // Trailing zero bytes of the plain text are lost on the way back; all zeros give 0.
  EXPECT_EQ(Dec(Seal(Bytes{1, 2, 3, 0, 0}, key), key), (Bytes{1, 2, 3}));
  EXPECT_EQ(Dec(Seal(Bytes(8, 0), key), key), Bytes{});
}

TEST_F(SealDataLibrary, KeyLengths) {
  std::mt19937 rng(24);
  // Longer than the largest key length passed below, 520, so each stated length is covered by real
  // bytes.
  Bytes key = Random(rng, 600);
  const Bytes plain = Random(rng, 29);
  auto sealWith = [&](int keyLen) { return Seal(plain, key, keyLen); };
  Bytes padded = plain;
  padded.resize(32, 0);
  const Bytes single = OpenSslEcb(padded, Bytes(key.begin(), key.begin() + 8));
  struct Case {
    int keyLen;
    size_t keyBytes;  // 0: refused
  };
  // Only the low 8 bits of the length count: 264 is 256 + 8 and 520 is 512 + 8, so both act as 8,
  // while 256 acts as 0 and is refused. The pairs 15 and 16, and 23 and 24, sit on either side of
  // a change in the number of keys.
  const Case cases[] = {{8, 8},   {15, 8},  {264, 8},  {520, 8}, {16, 16}, {23, 16},
                        {24, 24}, {32, 24}, {255, 24}, {0, 0},   {7, 0},   {256, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyLen);
    if (c.keyBytes == 0) {
      EXPECT_EQ(sealWith(c.keyLen), Bytes{});
      continue;
    }
    const Bytes expected = OpenSslEcb(padded, Bytes(key.begin(), key.begin() + c.keyBytes));
    EXPECT_EQ(sealWith(c.keyLen), expected);
    if (c.keyBytes == 8) {
      EXPECT_EQ(expected, single);
    }
  }
  // A key of one 8-byte key twice or three times is single DES with that key.
  Bytes twice(key.begin(), key.begin() + 8);
  twice.insert(twice.end(), key.begin(), key.begin() + 8);
  Bytes thrice = twice;
  thrice.insert(thrice.end(), key.begin(), key.begin() + 8);
  // Triple DES deciphers in its middle step, so with equal keys that step undoes the first one and
  // a single encipherment remains.
  EXPECT_EQ(Seal(plain, twice), single);
  EXPECT_EQ(Seal(plain, thrice), single);
}

TEST_F(SealDataLibrary, RefusalsLeaveTheOutputUntouched) {
  const Bytes key = Hex("0123456789ABCDEF");
  const Bytes sealed = Seal(Bytes(20, 0x41), key);
  ASSERT_EQ(sealed.size(), 24u);
  static Bytes in(40000, 0x11);
  // A real cipher text leads the buffer, so a call with length 24 and a good key would succeed.
  // Each case below then fails for the one reason it names.
  std::memcpy(in.data(), sealed.data(), sealed.size());
  struct Case {
    const char* what;
    int len, keyLen;
    bool nullIn, nullKey;
  };
  const Case cases[] = {{"length 12", 12, 8, false, false},  {"length 40000", 40000, 8, false, false},
                        {"length 0", 0, 8, false, false},    {"length -8", -8, 8, false, false},
                        {"key length 7", 24, 7, false, false}, {"null input", 24, 8, true, false},
                        {"null key", 24, 8, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(64, 0xEE);
    EXPECT_EQ(dec_(c.nullIn ? nullptr : in.data(), out.data(), c.len,
                   c.nullKey ? nullptr : key.data(), c.keyLen),
              0);
    // This has to be compared before the SealData call below, which uses the same buffer and
    // writes to it when it succeeds.
    EXPECT_EQ(out, Bytes(64, 0xEE));
    // The plain length is fixed at 5, so the cases that only have a bad cipher length succeed here
    // with 8; a null input, null key or short key must still give 0.
    EXPECT_EQ(seal_(c.nullIn ? nullptr : in.data(), out.data(), 5,
                    c.nullKey ? nullptr : key.data(), c.keyLen < 8 ? c.keyLen : 8),
              c.nullIn || c.nullKey || c.keyLen < 8 ? 0 : 8);
  }
  EXPECT_EQ(dec_(in.data(), nullptr, 24, key.data(), 8), 0);
}

// A caller with a fixed buffer is never written beyond the size it gives.
TEST_F(SealDataLibrary, BoundedDecipherNeverOverrunsTheCaller) {
  const Bytes key = Hex("0123456789ABCDEF");
  const Bytes plain(1500, 'c');
  const Bytes sealed = Seal(plain, key);
  ASSERT_EQ(sealed.size(), 1504u);
  struct Case {
    int outSize;
    int result;
  };
  // The limit is held against the plain length after the zeros are dropped, not the cipher length:
  // 1500 is enough although the cipher text has 1504 bytes. One byte less gives 0 and no partial
  // text.
  const Case cases[] = {{1023, 0}, {1499, 0}, {1500, 1500}, {4096, 1500}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outSize);
    Bytes out(4096, 0);
    EXPECT_EQ(bounded_(sealed.data(), out.data(), c.outSize, static_cast<int>(sealed.size()),
                       key.data(), 8),
              c.result);
    const size_t written = static_cast<size_t>(c.result);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(written)),
              Bytes(plain.begin(), plain.begin() + static_cast<long>(written)));
    // On a refusal written is 0, so this loop covers the whole buffer and shows that nothing was
    // stored.
    for (size_t i = written; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  }
}

}  // namespace
