// SealData.cpp - SealData.dll: FIPS 46-3 DES on 64-bit words, ECB over a bounded work buffer.
//
//   Permute / MakeSchedule / Feistel / CipherBlock   one block of standard DES
//   BufferCipher        single, two-key or three-key triple DES over whole blocks
//   SealData / DecData / DecDataBounded               the exports
#include "sealdata/SealData.h"

#include <cstdint>
#include <cstring>

#include "cipher/DesTables.h"
#include "platform/ordinals.h"

namespace {

namespace t = cipher::des_tables;

constexpr int kBlock = 8;

using Schedule = uint64_t[16];  // 48-bit subkeys

// Bit j of the result (from the top, n bits wide) is bit table[j] of in, counted from 1 at the
// most significant of inBits.
uint64_t Permute(uint64_t in, const uint8_t* table, int n, int inBits) {
  uint64_t out = 0;
  for (int j = 0; j < n; ++j) out = (out << 1) | ((in >> (inBits - table[j])) & 1);
  return out;
}

uint64_t LoadBlock(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < kBlock; ++i) v = (v << 8) | p[i];
  return v;
}

void StoreBlock(unsigned char* p, uint64_t v) {
  for (int i = kBlock - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

void MakeSchedule(const unsigned char* key, Schedule& subkeys) {
  const uint64_t cd = Permute(LoadBlock(key), t::kPC1, 56, 64);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int r = 0; r < 16; ++r) {
    const int s = t::kShifts[r];
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    subkeys[r] = Permute((static_cast<uint64_t>(c) << 28) | d, t::kPC2, 48, 56);
  }
}

uint32_t Feistel(uint32_t half, uint64_t subkey) {
  const uint64_t x = Permute(half, t::kE, 48, 32) ^ subkey;
  uint32_t s = 0;
  for (int box = 0; box < 8; ++box) {
    const unsigned six = static_cast<unsigned>(x >> (42 - 6 * box)) & 0x3F;
    const unsigned row = ((six >> 4) & 2) | (six & 1);
    const unsigned column = (six >> 1) & 0xF;
    s = (s << 4) | t::kSBoxes[box][row][column];
  }
  return static_cast<uint32_t>(Permute(s, t::kP, 32, 32));
}

uint64_t CipherBlock(uint64_t block, const Schedule& subkeys, bool decipher) {
  const uint64_t x = Permute(block, t::kIP, 64, 64);
  uint32_t left = static_cast<uint32_t>(x >> 32);
  uint32_t right = static_cast<uint32_t>(x);
  for (int r = 0; r < 16; ++r) {
    const uint32_t next = left ^ Feistel(right, subkeys[decipher ? 15 - r : r]);
    left = right;
    right = next;
  }
  return Permute((static_cast<uint64_t>(right) << 32) | left, t::kIPInverse, 64, 64);
}

// The buffer cipher shared by both exports; false (nothing written) when it refuses.
bool BufferCipher(bool decipher, const unsigned char* in, unsigned char* out, int len,
                  const unsigned char* key, int keyLen) {
  const int keyBytes = static_cast<int>(static_cast<unsigned>(keyLen) & 0xFFu);
  if (!in || !out || !key || len <= 0 || len % kBlock != 0 || keyBytes < 8) return false;
  const int parts = keyBytes >= 24 ? 3 : keyBytes >= 16 ? 2 : 1;
  Schedule k[3];
  MakeSchedule(key, k[0]);
  if (parts >= 2) MakeSchedule(key + 8, k[1]);
  if (parts == 3) MakeSchedule(key + 16, k[2]);
  const Schedule& k1 = k[0];
  const Schedule& k2 = k[1];
  const Schedule& k3 = parts == 3 ? k[2] : k[0];
  for (int at = 0; at < len; at += kBlock) {
    uint64_t b = LoadBlock(in + at);
    if (parts == 1) {
      b = CipherBlock(b, k1, decipher);
    } else if (!decipher) {
      b = CipherBlock(CipherBlock(CipherBlock(b, k1, false), k2, true), k3, false);
    } else {
      b = CipherBlock(CipherBlock(CipherBlock(b, k3, true), k2, false), k1, true);
    }
    StoreBlock(out + at, b);
  }
  return true;
}

// DecData's work: the plain length after dropping trailing zeros, copied to out only when it is
// at most outLimit bytes.
int Decipher(const unsigned char* in, unsigned char* out, long outLimit, int len,
             const unsigned char* key, int keyLen) {
  if (len > sealdata::kMaxCipherLength || len <= 0) return 0;
  unsigned char work[sealdata::kMaxCipherLength];
  std::memset(work, 0, sizeof work);
  BufferCipher(true, in, work, len, key, keyLen);
  int n = len;
  while (n > 0 && work[n - 1] == 0) --n;
  if (n == 0 || n > outLimit || !out) return 0;
  std::memcpy(out, work, static_cast<size_t>(n));
  return n;
}

}  // namespace

SUITE_EXPORT int SealData(const unsigned char* in, unsigned char* out, int len,
                          const unsigned char* key, int keyLen) {
  if (len < 0 || len > sealdata::kMaxPlainLength) return 0;
  const int padded = len + kBlock - len % kBlock;
  unsigned char work[sealdata::kMaxCipherLength];
  std::memset(work, 0, sizeof work);
  if (in && len > 0) std::memcpy(work, in, static_cast<size_t>(len));
  if (!in || !BufferCipher(false, work, out, padded, key, keyLen)) return 0;
  return padded;
}

SUITE_EXPORT int DecData(const unsigned char* in, unsigned char* out, int len,
                         const unsigned char* key, int keyLen) {
  return Decipher(in, out, len, len, key, keyLen);
}

SUITE_EXPORT int DecDataBounded(const unsigned char* in, unsigned char* out, int outSize, int len,
                                const unsigned char* key, int keyLen) {
  if (outSize <= 0) return 0;
  return Decipher(in, out, outSize, len, key, keyLen);
}
