// SealData.h - SealData.dll: standard DES and triple DES (FIPS 46-3) over a buffer, ECB mode.
//
//   SealData         encipher len plain bytes, padded with 1 to 8 zero bytes; returns the cipher
//                    length (a multiple of 8 from 8 to 32,768) or 0 when refused
//   DecData          decipher len cipher bytes and drop the trailing zero bytes; returns the plain
//                    length or 0 (refused, or nothing but zeros)
//   DecDataBounded   DecData that writes at most outSize bytes (see note 4)
//
// Notes
//  1. Key length, low 8 bits: 0-7 refused; 8-15 single DES (key bytes 0-7); 16-23 two-key
//     triple DES (0-7, 8-15); 24-255 three-key triple DES (0-7, 8-15, 16-23). Parity bits are
//     ignored. Triple DES enciphers E(K1) D(K2) E(K3) and deciphers D(K3) E(K2) D(K1).
//  2. Refusals leave the output untouched: a null input, output or key; a short key; SealData
//     with a plain length outside 0..32,767; DecData with a length that is not a multiple of 8
//     in 8..32,768.
//  3. SealData's output must hold len + 8 - len % 8 bytes; DecData's must hold len bytes. No NUL
//     is written. Zero padding cannot be told from plain zero bytes: trailing zeros are lost.
//  4. DecDataBounded refuses (returns 0, writes nothing) when the plain length would exceed
//     outSize, so a caller with a fixed buffer is never overrun by a long cipher text.
//  5. No state: both functions are re-entrant and allocate nothing on the heap.
//  6. This is standard DES, not the branding cipher of the records library. Single DES with a key
//     kept in a configuration file obscures data; it does not protect it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*SealDataFn)(const unsigned char* in, unsigned char* out, int len,
                          const unsigned char* key, int keyLen);
typedef int (*DecDataFn)(const unsigned char* in, unsigned char* out, int len,
                         const unsigned char* key, int keyLen);
typedef int (*DecDataBoundedFn)(const unsigned char* in, unsigned char* out, int outSize, int len,
                                const unsigned char* key, int keyLen);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace sealdata {
inline constexpr int kMaxCipherLength = 32768;
inline constexpr int kMaxPlainLength = kMaxCipherLength - 1;
}  // namespace sealdata
#endif
