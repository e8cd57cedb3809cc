// Rendering a whole plan on worker threads; each worker opens the fonts for itself.
#include "trainglyph/Samples.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "trainglyph/Degrade.h"

namespace trainglyph {

// Spreads independent work over threads, for index loops and for rendering a class list. Workers
// take the next index from an atomic counter; the calling thread is one of them and joins the
// others, so both functions return only when the work is done. RenderSamples calls the sink
// straight from its workers, so the sink must write only where no other sample writes, such as at
// the sample's slot.
void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) body(i);
  };
  const int n = std::max(1, threads);
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

bool RenderSamples(const std::vector<ClassGlyph>& classes, const RenderPlan& plan,
                   const std::function<void(const SampleInfo&, const InkImage&)>& sink,
                   std::string* error) {
  {
    // Check every font once up front, so that a bad path is reported instead of silently
    // giving no samples.
    for (const auto& spec : plan.fonts) {
      FontFace probe;
      if (!probe.Open(spec, error)) return false;
    }
  }
  const int fonts = static_cast<int>(plan.fonts.size());
  const int sizes = static_cast<int>(plan.sizes.size());
  const int threads = std::max(1, plan.threads);
  std::vector<std::vector<std::unique_ptr<FontFace>>> faces(threads);
  std::atomic<std::size_t> next{0};
  auto work = [&](int worker) {
    auto& mine = faces[worker];
    for (const auto& spec : plan.fonts) {
      mine.push_back(std::make_unique<FontFace>());
      mine.back()->Open(spec);
    }
    for (std::size_t c = next++; c < classes.size(); c = next++) {
      for (int f = 0; f < fonts; ++f) {
        const FontFace& face = *mine[f];
        if (!face.Has(classes[c].text)) continue;
        for (int s = 0; s < sizes; ++s) {
          const GreyImage grey = face.Render(classes[c].text, plan.sizes[s]);
          if (grey.width == 0) continue;
          for (int v = 0; v < plan.variants; ++v) {
            SampleInfo info;
            info.classPos = c;
            info.font = f;
            info.size = s;
            info.variant = v;
            info.pixelSize = plan.sizes[s];
            // Counts variants fastest and classes slowest. With 2 fonts, 3 sizes and 7 variants,
            // class 1, font 0, size 2, variant 3 gives ((2 + 0) * 3 + 2) * 7 + 3 = 59. A missing
            // glyph leaves its slots unused.
            info.slot = ((c * fonts + f) * sizes + s) * std::size_t(plan.variants) + v;
            // Seeded from the slot, not the worker, so the thread count does not change the
            // images.
            std::mt19937 rng(plan.seed * 2654435761u ^ static_cast<std::uint32_t>(info.slot * 40503u + 17));
            // Variant 0 has strength 0; variants 1 to 6 take 1, 2, 3, 1, 2, 3.
            const DegradeParams params = RandomDegrade(rng, v == 0 ? 0 : 1 + (v - 1) % 3);
            const InkImage ink = Degrade(grey, params, rng);
            if (!ink.Empty()) sink(info, ink);
          }
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (auto& t : pool) t.join();
  return true;
}

}  // namespace trainglyph
