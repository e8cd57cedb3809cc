// Samples.h - rendering every class of a classifier in every font, size and degradation.
//
// Index
//   ClassGlyph     a class index and the text its glyph shows
//   RenderPlan     fonts, pixel sizes, degraded variants per size, seed, worker threads
//   SampleInfo     where one sample sits: class position, font, size, variant and its slot
//   RenderSamples  renders and degrades the whole plan on worker threads
//
// Notes
//  1. Sample slots are numbered class-major: slot = ((classPos x fonts + font) x sizes + size)
//     x variants + variant, so a trainer can fill a preallocated table without locks.
//  2. Every sample draws its degradation from a generator seeded by the plan seed and its slot:
//     the same plan gives the same samples whatever the number of threads.
//  3. Variant 0 of every size is clean (strength 0); the others cycle through strengths 1..3.
//  4. A font without a glyph for a class yields no samples of that class (the sink is not
//     called for them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trainglyph/Render.h"

namespace trainglyph {

struct ClassGlyph {
  int cls = 0;
  std::u32string text;
};

struct RenderPlan {
  std::vector<FontSpec> fonts;
  std::vector<int> sizes;  // em size in pixels; 42 is 10 point at 300 dpi
  int variants = 4;
  std::uint32_t seed = 1;
  int threads = 4;
};

struct SampleInfo {
  std::size_t classPos = 0;
  int font = 0, size = 0, variant = 0;
  int pixelSize = 0;
  std::size_t slot = 0;
};

inline std::size_t SampleSlots(std::size_t classes, const RenderPlan& plan) {
  return classes * plan.fonts.size() * plan.sizes.size() * std::size_t(plan.variants);
}

// Calls sink for every rendered sample; sink runs on the worker threads concurrently and must
// only touch state of its own slot. False when a font cannot be opened (error says which).
bool RenderSamples(const std::vector<ClassGlyph>& classes, const RenderPlan& plan,
                   const std::function<void(const SampleInfo&, const InkImage&)>& sink,
                   std::string* error = nullptr);

// Runs body(i) for i in [0, count) on `threads` workers.
void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body);

}  // namespace trainglyph
