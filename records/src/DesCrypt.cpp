// DesCrypt.cpp - the branding cipher on arrays of one-bit elements.
//
//   BytesToBits / BitsToBytes   byte strings and bit arrays, in the variant's bit order
//   Permute / RotateHalf        table permutation through a scratch array; key-half rotation
//   RoundFunction               f(H, K): expansion, S-boxes, P
//   DesCryptContext             key set-up, one block, a whole buffer
#include "cipher/DesCrypt.h"

#include <cstring>
#include <limits>

#include "cipher/DesTables.h"

namespace cipher {
namespace {

namespace t = des_tables;

constexpr int kMaxKeyBytes = DesCryptContext::kKeyBufferSize;

// Element i is bit (i mod 8) of byte i div 8, counted from the least significant bit when
// lsbFirst, else from the most significant.
void BytesToBits(const uint8_t* bytes, uint8_t* bits, int count, bool lsbFirst) {
  for (int i = 0; i < count; ++i) {
    const int bit = lsbFirst ? (i % 8) : (7 - i % 8);
    bits[i] = static_cast<uint8_t>((bytes[i / 8] >> bit) & 1);
  }
}

void BitsToBytes(const uint8_t* bits, uint8_t* bytes, int count, bool lsbFirst) {
  std::memset(bytes, 0, static_cast<size_t>(count / 8));
  for (int i = 0; i < count; ++i) {
    const int bit = lsbFirst ? (i % 8) : (7 - i % 8);
    bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (bits[i] << bit));
  }
}

// out[j] = in[table[j] - 1]; out and in may be the same array.
void Permute(uint8_t* out, const uint8_t* in, const uint8_t* table, int n) {
  uint8_t scratch[64];
  for (int j = 0; j < n; ++j) scratch[j] = in[table[j] - 1];
  std::memcpy(out, scratch, static_cast<size_t>(n));
}

// The first s elements of a 28-element half move to its end.
void RotateHalf(uint8_t* half, int s) {
  uint8_t scratch[64];
  std::memcpy(scratch, half, static_cast<size_t>(s));
  std::memmove(half, half + s, static_cast<size_t>(28 - s));
  std::memcpy(half + 28 - s, scratch, static_cast<size_t>(s));
}

// half := f(half, roundKey).
void RoundFunction(uint8_t* half, const uint8_t* roundKey, bool lsbFirstSBoxOutput) {
  uint8_t expanded[48];
  Permute(expanded, half, t::kE, 48);
  for (int i = 0; i < 48; ++i) expanded[i] ^= roundKey[i];
  uint8_t result[32];
  for (int k = 0; k < 8; ++k) {
    const uint8_t* g = expanded + 6 * k;
    const int row = 2 * g[0] + g[5];
    const int column = 8 * g[1] + 4 * g[2] + 2 * g[3] + g[4];
    const int v = t::kSBoxes[k][row][column];
    for (int j = 0; j < 4; ++j) {
      const int bit = lsbFirstSBoxOutput ? j : 3 - j;
      result[4 * k + j] = static_cast<uint8_t>((v >> bit) & 1);
    }
  }
  Permute(half, result, t::kP, 32);
}

void SwapHalves(uint8_t* block) {
  uint8_t saved[32];
  std::memcpy(saved, block, 32);
  std::memcpy(block, block + 32, 32);
  std::memcpy(block + 32, saved, 32);
}

}  // namespace

void DesCryptContext::DesSetKey(const uint8_t* key, int keyLen) {
  std::memset(keyBuffer_, 0, sizeof keyBuffer_);
  const int count = keyLen < kMaxKeyBytes ? keyLen : kMaxKeyBytes;
  if (key && count > 0) std::memcpy(keyBuffer_, key, static_cast<size_t>(count));

  const int scheduleCount = keyLen > 8 ? 2 : 1;
  for (int s = 0; s < scheduleCount; ++s) {
    uint8_t bits[64];
    BytesToBits(keyBuffer_ + 8 * s, bits, 64, variant_.lsbFirstBytes);
    uint8_t cd[56];
    Permute(cd, bits, t::kPC1, 56);
    for (int r = 0; r < 16; ++r) {
      RotateHalf(cd, t::kShifts[r]);
      RotateHalf(cd + 28, t::kShifts[r]);
      Permute(schedules_[s][r], cd, t::kPC2, 48);
    }
  }
  if (scheduleCount == 1) std::memset(schedules_[1], 0, sizeof schedules_[1]);
  triple_ = scheduleCount == 2;
}

void DesCryptContext::DesBlock(uint8_t* out, const uint8_t* in, int schedule,
                               bool decrypt) const {
  const auto& keys = schedules_[schedule == 0 ? 0 : 1];
  uint8_t block[64];
  BytesToBits(in, block, 64, variant_.lsbFirstBytes);
  Permute(block, block, t::kIP, 64);
  uint8_t* left = block;
  uint8_t* right = block + 32;
  uint8_t saved[32];
  if (!decrypt) {
    for (int r = 0; r < 16; ++r) {
      std::memcpy(saved, right, 32);
      RoundFunction(right, keys[r], variant_.lsbFirstSBoxOutput);
      for (int i = 0; i < 32; ++i) right[i] ^= left[i];
      std::memcpy(left, saved, 32);
    }
    if (!variant_.noFinalSwap) SwapHalves(block);
  } else {
    // Standard cipher text starts as R16 L16: bring it back to L16 R16 before undoing the rounds.
    if (!variant_.noFinalSwap) SwapHalves(block);
    for (int r = 15; r >= 0; --r) {
      std::memcpy(saved, left, 32);
      RoundFunction(left, keys[r], variant_.lsbFirstSBoxOutput);
      for (int i = 0; i < 32; ++i) left[i] ^= right[i];
      std::memcpy(right, saved, 32);
    }
  }
  Permute(block, block, t::kIPInverse, 64);
  BitsToBytes(block, out, 64, variant_.lsbFirstBytes);
}

bool DesCryptContext::DesCrypt(uint8_t* out, const uint8_t* in, int len, const uint8_t* key,
                               int keyLen, bool decrypt) {
  if (!out || !in || !key || len <= 0 || keyLen < 0) return false;
  const int blocks = len / kBlockSize + (len % kBlockSize != 0 ? 1 : 0);
  DesSetKey(key, keyLen);
  for (int i = 0; i < blocks; ++i) {
    uint8_t* o = out + static_cast<size_t>(i) * kBlockSize;
    const uint8_t* s = in + static_cast<size_t>(i) * kBlockSize;
    if (!triple_) {
      DesBlock(o, s, 0, decrypt);
    } else {
      DesBlock(o, s, 0, decrypt);
      DesBlock(o, o, 1, !decrypt);
      DesBlock(o, o, 0, decrypt);
    }
  }
  return true;
}

bool DesCrypt(uint8_t* out, const uint8_t* in, int len, const uint8_t* key, int keyLen,
              bool decrypt) {
  DesCryptContext context;
  return context.DesCrypt(out, in, len, key, keyLen, decrypt);
}

bool DesCrypt(std::span<uint8_t> out, std::span<const uint8_t> in, int len,
              std::span<const uint8_t> key, bool decrypt) {
  if (len <= 0 || key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const size_t whole = (static_cast<size_t>(len) + 7) / 8 * 8;
  if (out.size() < whole || in.size() < whole) return false;
  return DesCrypt(out.data(), in.data(), len, key.data(), static_cast<int>(key.size()), decrypt);
}

}  // namespace cipher
