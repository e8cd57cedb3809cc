// The branding cipher: its tables and switches against standard DES (published vectors and
// OpenSSL), and the behaviour of the variant itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cipher/DesCrypt.h"

namespace {

using cipher::DesCryptContext;
using cipher::DesVariant;
using Bytes = std::vector<uint8_t>;

// Digits are taken two at a time, so "0A1B" gives 0x0A and 0x1B. A last digit without a partner is
// dropped, and an empty string gives no bytes.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Each byte takes one draw from the generator and keeps its low 8 bits. The data therefore depends
// on the order of calls: one more draw in a test changes everything drawn after it.
Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// OpenSSL's DES ECB over whole blocks; a key of 16 bytes runs E1 D2 E1.
Bytes OpenSslEcb(const Bytes& in, const Bytes& key, bool decrypt) {
  // k2 is filled only for a key longer than 8 bytes, and is read below only under the same
  // condition.
  DES_key_schedule k1, k2;
  DES_cblock c1, c2;
  std::memcpy(c1, key.data(), 8);
  // The unchecked form is needed because random keys do not carry valid parity bits, which the
  // checked form would refuse.
  DES_set_key_unchecked(&c1, &k1);
  if (key.size() > 8) {
    std::memcpy(c2, key.data() + 8, 8);
    DES_set_key_unchecked(&c2, &k2);
  }
  Bytes out(in.size());
  // The input must be a whole number of 8-byte blocks, since each pass copies a full block
  // whatever is left. Blocks do not depend on one another (ECB).
  for (size_t at = 0; at < in.size(); at += 8) {
    DES_cblock src, dst;
    std::memcpy(src, in.data() + at, 8);
    if (key.size() > 8)
      DES_ecb3_encrypt(&src, &dst, &k1, &k2, &k1, decrypt ? DES_DECRYPT : DES_ENCRYPT);
    else
      DES_ecb_encrypt(&src, &dst, &k1, decrypt ? DES_DECRYPT : DES_ENCRYPT);
    std::memcpy(out.data() + at, dst, 8);
  }
  return out;
}

// Each call has a context of its own, so no key carries over from one call to the next. A refused
// call fails the test but does not stop it; the zeros in out are then returned.
Bytes Cipher(DesVariant variant, const Bytes& in, const Bytes& key, bool decrypt) {
  DesCryptContext context(variant);
  Bytes out(in.size());
  EXPECT_TRUE(context.DesCrypt(out.data(), in.data(), static_cast<int>(in.size()), key.data(),
                               static_cast<int>(key.size()), decrypt));
  return out;
}

// Goes through the free function instead of a context. A negative len stands for the whole buffer;
// a smaller len leaves the buffer size alone, which lets a test ask for 9 bytes while the buffer
// holds the 16 that are really written.
Bytes Branding(const Bytes& in, const Bytes& key, bool decrypt, int len = -1) {
  Bytes out(in.size());
  EXPECT_TRUE(cipher::DesCrypt(out.data(), in.data(), len < 0 ? static_cast<int>(in.size()) : len,
                               key.data(), static_cast<int>(key.size()), decrypt));
  return out;
}

// Bit i moves to bit 7 - i: 0x01 becomes 0x80, and 0x13 (00010011) becomes 0xC8 (11001000).
uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}
// The order of the bytes stays; only the bits inside each are turned round. The parameter is a
// copy, so the caller's buffer is not changed.
Bytes Reverse(Bytes b) {
  for (auto& x : b) x = Reverse(x);
  return b;
}

TEST(DesCryptStandardMode, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
  };
  // Each vector is run both ways, so an error that encryption and decryption share cannot hide
  // behind a successful round trip.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Cipher(DesVariant::Standard(), Hex(c.plain), Hex(c.key), false), Hex(c.cipher));
    EXPECT_EQ(Cipher(DesVariant::Standard(), Hex(c.cipher), Hex(c.key), true), Hex(c.plain));
  }
}

TEST(DesCryptStandardMode, MatchesOpenSslOverRandomBuffers) {
  // The fixed seed gives the same 60 trials on every run, so a trial number in a failure message
  // is enough to reproduce it.
  std::mt19937 rng(1105);
  for (int trial = 0; trial < 60; ++trial) {
    const size_t keyLen = trial % 2 == 0 ? 8 : 16;  // single and two-key triple DES
    const Bytes key = Random(rng, keyLen);
    // Gives 1 to 40 whole blocks, 8 to 320 bytes.
    const Bytes plain = Random(rng, 8 * (1 + rng() % 40));
    SCOPED_TRACE(trial);
    const Bytes sealed = Cipher(DesVariant::Standard(), plain, key, false);
    EXPECT_EQ(sealed, OpenSslEcb(plain, key, false));
    // Decryption needs no second comparison with OpenSSL: the sealed bytes have just been compared
    // with its output, so getting the plain text back is enough.
    EXPECT_EQ(Cipher(DesVariant::Standard(), sealed, key, true), plain);
  }
}

// Only the first difference switched on is standard DES with the bits of every byte reversed
// around it (data, key and output); the other two differences break that relation.
TEST(DesCryptVariant, DifferencesSwitchedOneByOne) {
  std::mt19937 rng(7);
  const Bytes key = Random(rng, 8);
  const Bytes plain = Random(rng, 64);
  const Bytes standard = OpenSslEcb(plain, key, false);
  // Data and key are reversed before the standard cipher and its output afterwards, which is what
  // the first switch is expected to amount to.
  const Bytes reversed = Reverse(OpenSslEcb(Reverse(plain), Reverse(key), false));

  EXPECT_EQ(Cipher({true, false, false}, plain, key, false), reversed);
  // Three switches give eight combinations. All off is the standard cipher, the first alone was
  // checked above, and these are the other six.
  const DesVariant others[] = {{false, true, false}, {false, false, true}, {true, true, false},
                               {true, false, true},  {false, true, true},  {true, true, true}};
  for (const DesVariant& v : others) {
    const Bytes out = Cipher(v, plain, key, false);
    EXPECT_NE(out, standard);
    EXPECT_NE(out, reversed);
    // Whatever a switch changes, decryption under the same variant has to undo it.
    EXPECT_EQ(Cipher(v, out, key, true), plain);
  }
  // The branding form with its own 12-byte key differs from two-key triple DES either way.
  const Bytes brandingKey(reinterpret_cast<const uint8_t*>("qorvemintzab"),
                          reinterpret_cast<const uint8_t*>("qorvemintzab") + 12);
  // OpenSslEcb reads 16 bytes for any key longer than 8, so the 12-byte key is filled up with
  // zeros first, as the branding cipher does itself.
  Bytes padded = brandingKey;
  padded.resize(16, 0);
  const Bytes branded = Branding(plain, brandingKey, false);
  EXPECT_NE(branded, OpenSslEcb(plain, padded, false));
  EXPECT_NE(branded, Reverse(OpenSslEcb(Reverse(plain), Reverse(padded), false)));
}

// Vectors worked out with a second, separately written implementation of the branding cipher.
// They pin the form of the branding files already written.
TEST(DesCryptVariant, KnownVectors) {
  // The key is held as bytes because one case spells it as text and the others as hex. The 12-byte
  // key covers triple mode, the 8-byte keys single mode.
  struct Case {
    Bytes key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {Bytes{'q', 'o', 'r', 'v', 'e', 'm', 'i', 'n', 't', 'z', 'a', 'b'},
       "000102030405060708090A0B0C0D0E0F", "A0CC8DC37E5AE967DC459126B72F19C2"},
      {Hex("0000000000000000"), "0000000000000000", "ACEC93D9A7C03C98"},
      {Hex("133457799BBCDFF1"), "0123456789ABCDEF", "D172A2135BDCCB97"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    EXPECT_EQ(Branding(Hex(c.plain), c.key, false), Hex(c.cipher));
    EXPECT_EQ(Branding(Hex(c.cipher), c.key, true), Hex(c.plain));
  }
}

TEST(DesCryptVariant, RoundTripsInBothModesAlsoInPlace) {
  std::mt19937 rng(3);
  // The lengths lie on both sides of the change from single to triple mode (8 and 9) and go past
  // the 16 bytes that count.
  for (int keyLen : {1, 5, 8, 9, 12, 16, 23}) {
    for (int len : {1, 7, 8, 9, 400, 401}) {
      SCOPED_TRACE(testing::Message() << "keyLen " << keyLen << " len " << len);
      const Bytes key = Random(rng, static_cast<size_t>(keyLen));
      // Rounds up to whole blocks: 1 gives 8, 9 gives 16, 400 stays 400 and 401 gives 408. The
      // cipher gets the unrounded len but works on the last block whole, so the buffers must have
      // this size.
      const size_t whole = (static_cast<size_t>(len) + 7) / 8 * 8;
      const Bytes plain = Random(rng, whole);
      const Bytes sealed = Branding(plain, key, false, len);
      EXPECT_NE(sealed, plain);
      EXPECT_EQ(Branding(sealed, key, true, len), plain);

      Bytes inPlace = plain;
      // Source and destination are the same buffer here. The result must equal the one from
      // separate buffers, so a block may not be overwritten before it has been read.
      ASSERT_TRUE(cipher::DesCrypt(inPlace.data(), inPlace.data(), len, key.data(), keyLen, false));
      EXPECT_EQ(inPlace, sealed);
      ASSERT_TRUE(cipher::DesCrypt(inPlace.data(), inPlace.data(), len, key.data(), keyLen, true));
      EXPECT_EQ(inPlace, plain);
    }
  }
}

TEST(DesCryptVariant, KeyCases) {
  std::mt19937 rng(11);
  const Bytes plain = Random(rng, 48);
  const Bytes key16 = Random(rng, 16);
  auto prefix = [&](size_t n) { return Bytes(key16.begin(), key16.begin() + n); };
  auto zeroFilled = [&](size_t n, size_t to) {
    Bytes k = prefix(n);
    k.resize(to, 0);
    return k;
  };

  // Up to 8 key bytes: single DES with the key zero-filled to 8 bytes; 9 to 16: triple mode with
  // the key zero-filled to 16 bytes; beyond 16 only the first 16 count.
  for (size_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Branding(plain, prefix(n), false), Branding(plain, zeroFilled(n, 8), false));
  }
  for (size_t n = 9; n <= 16; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Branding(plain, prefix(n), false), Branding(plain, zeroFilled(n, 16), false));
    // At n = 9 the second half of the key is one byte and seven zeros. A result unlike that of the
    // first 8 bytes shows that the ninth byte is used.
    EXPECT_NE(Branding(plain, prefix(n), false), Branding(plain, prefix(8), false));
  }
  Bytes key40 = key16;
  for (int i = 0; i < 24; ++i) key40.push_back(static_cast<uint8_t>(rng()));
  EXPECT_EQ(Branding(plain, key40, false), Branding(plain, key16, false));

  // The most significant bit of every key byte is never used.
  Bytes flipped = key16;
  // Touches bytes 0, 3, 6, 9, 12 and 15, so both halves of the key are covered.
  for (size_t i = 0; i < flipped.size(); i += 3) flipped[i] ^= 0x80;
  EXPECT_EQ(Branding(plain, flipped, false), Branding(plain, key16, false));
  // The lowest bit does count here, whereas standard DES treats it as parity and ignores it.
  flipped[1] ^= 0x01;
  EXPECT_NE(Branding(plain, flipped, false), Branding(plain, key16, false));

  // Equal halves: triple mode gives the single-mode result of the first half.
  Bytes twice = prefix(8);
  // Encrypting, decrypting and encrypting under one key cancels the first two steps and leaves a
  // single encryption.
  twice.insert(twice.end(), key16.begin(), key16.begin() + 8);
  EXPECT_EQ(Branding(plain, twice, false), Branding(plain, prefix(8), false));

  // The mode follows from the key length alone: the same key bytes give single mode at 8 and
  // triple mode at 9.
  DesCryptContext context;
  context.DesSetKey(key16.data(), 8);
  EXPECT_FALSE(context.tripleMode());
  context.DesSetKey(key16.data(), 9);
  EXPECT_TRUE(context.tripleMode());
}

TEST(DesCryptVariant, RefusalsLeaveTheOutputUntouched) {
  const uint8_t key[12] = {'q', 'o', 'r', 'v', 'e', 'm', 'i', 'n', 't', 'z', 'a', 'b'};
  const std::array<uint8_t, 16> in{1, 2, 3};
  // Each case spoils one argument and keeps the others usable, so the refusal can only come from
  // that one.
  struct Case {
    const char* what;
    bool nullOut, nullIn, nullKey;
    int len, keyLen;
  };
  const Case cases[] = {{"len 0", false, false, false, 0, 12},
                        {"len -8", false, false, false, -8, 12},
                        {"null out", true, false, false, 8, 12},
                        {"null in", false, true, false, 8, 12},
                        {"null key", false, false, true, 8, 12},
                        {"key length -1", false, false, false, 8, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, 16> out;
    // The fill value is not zero, so a refusal that first cleared the buffer would be noticed too.
    out.fill(0xEE);
    EXPECT_FALSE(cipher::DesCrypt(c.nullOut ? nullptr : out.data(), c.nullIn ? nullptr : in.data(),
                                  c.len, c.nullKey ? nullptr : key, c.keyLen, false));
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
  }

  // len 1 reads and writes one whole block, and only that block.
  std::array<uint8_t, 16> out;
  out.fill(0xEE);
  ASSERT_TRUE(cipher::DesCrypt(out.data(), in.data(), 1, key, 12, false));
  std::array<uint8_t, 16> whole;
  whole.fill(0xEE);
  // The same call with len 8 gives the block to compare with: len 1 must read all 8 input bytes,
  // not one byte padded with zeros.
  ASSERT_TRUE(cipher::DesCrypt(whole.data(), in.data(), 8, key, 12, false));
  EXPECT_EQ(out, whole);
  for (size_t i = 8; i < 16; ++i) EXPECT_EQ(out[i], 0xEE);

  // The span form refuses buffers that do not hold the last whole block.
  std::array<uint8_t, 8> small{};
  EXPECT_FALSE(cipher::DesCrypt(std::span<uint8_t>(small), std::span<const uint8_t>(in), 9,
                                std::span<const uint8_t>(key), false));
  EXPECT_FALSE(cipher::DesCrypt(std::span<uint8_t>(out),
                                std::span<const uint8_t>(in.data(), 8), 9,
                                std::span<const uint8_t>(key), false));
  EXPECT_TRUE(cipher::DesCrypt(std::span<uint8_t>(out), std::span<const uint8_t>(in), 9,
                               std::span<const uint8_t>(key), false));
}

}  // namespace
