// DesCrypt.h - the branding cipher: a DES variant in electronic-codebook mode.
//
//   DesCrypt            encipher or decipher a buffer (single DES for keys of up to 8 bytes,
//                       two-key triple DES E1 D2 E1 for longer keys)
//   DesCryptContext     the key state (DesSetKey) and one block through the cipher (DesBlock)
//   DesVariant          the three places where the branding cipher departs from FIPS 46
//
// The branding files (cutsys.conf, printsys.conf) exist only in this cipher's form, so it is kept
// bit for bit. It uses the FIPS 46 tables but differs from the standard in three places:
//   1. bytes to bits and back: bit position 1 is the least significant bit of the first byte;
//   2. the 4-bit value of an S-box enters the round result least significant bit first;
//   3. the halves are not exchanged after round 16: IP^-1 is applied to L16 followed by R16.
// With all three switched off (DesVariant::Standard()) the context computes standard DES; the
// tests use that to check the tables. The cipher obscures the branding texts; it protects nothing.
//
// Notes
//  1. DesCrypt refuses (returns false, writes nothing) when out, in or key is null, when len is 0
//     or less, or when keyLen is below 0.
//  2. The pointer form processes whole 8-byte blocks: in and out must each hold len rounded up to
//     a multiple of 8. The span form checks that and refuses smaller buffers.
//  3. Key set-up: the first min(keyLen, 16) key bytes go into a zeroed 16-byte buffer; schedule 1
//     comes from bytes 1 to 8, schedule 2 (keyLen above 8, triple mode) from bytes 9 to 16. The
//     most significant bit of every key byte is never used.
//  4. Each call builds its own key state, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>

namespace cipher {

struct DesVariant {
  bool lsbFirstBytes = true;       // difference 1
  bool lsbFirstSBoxOutput = true;  // difference 2
  bool noFinalSwap = true;         // difference 3

  static constexpr DesVariant Branding() { return {}; }
  static constexpr DesVariant Standard() { return {false, false, false}; }
};

class DesCryptContext {
 public:
  static constexpr int kBlockSize = 8;
  static constexpr int kKeyBufferSize = 16;

  explicit DesCryptContext(DesVariant variant = DesVariant::Branding()) : variant_(variant) {}

  // Builds both round-key schedules and the triple-mode flag from key (keyLen >= 0).
  void DesSetKey(const uint8_t* key, int keyLen);

  // One 8-byte block with schedule 0 (key bytes 1 to 8) or 1 (key bytes 9 to 16). out and in may
  // be the same block.
  void DesBlock(uint8_t* out, const uint8_t* in, int schedule, bool decrypt) const;

  // The whole-buffer operation of DesCrypt with this context's variant.
  bool DesCrypt(uint8_t* out, const uint8_t* in, int len, const uint8_t* key, int keyLen,
                bool decrypt);

  bool tripleMode() const { return triple_; }

 private:
  DesVariant variant_;
  uint8_t keyBuffer_[kKeyBufferSize] = {};
  uint8_t schedules_[2][16][48] = {};  // one bit per element
  bool triple_ = false;
};

// The branding cipher over a buffer (see the notes above).
bool DesCrypt(uint8_t* out, const uint8_t* in, int len, const uint8_t* key, int keyLen,
              bool decrypt);

// The same, refusing when out or in holds fewer than len rounded up to 8 bytes.
bool DesCrypt(std::span<uint8_t> out, std::span<const uint8_t> in, int len,
              std::span<const uint8_t> key, bool decrypt);

}  // namespace cipher
