// trainglyph: trains the single-character classifiers' model files from rendered fonts.
//
//   trainglyph <mode> --out FILE --font PATH[#face]... [--sizes 33,42,50] [--variants N]
//              [--threads N] [--seed N] [--reduced] [--set key=value]...
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "trainglyph/Mode.h"

namespace {

// Returns 2 as well as printing, so that main can end with "return Usage()" on any bad command
// line. Each mode is made here only to ask for its help text.
int Usage() {
  std::cerr << "usage: trainglyph <mode> --out FILE --font PATH[#face]... [--sizes a,b,c]\n"
               "       [--variants N] [--threads N] [--seed N] [--reduced] [--set key=value]...\n"
               "modes:\n";
  for (const auto& m : trainglyph::TrainModes()) std::cerr << "  " << m.name << "  " << m.make()->Help() << "\n";
  return 2;
}

// Accepts a whole decimal number from lo to hi and writes out only on success. Empty text needs
// its own test, because strtol then leaves end on the terminator just as a full parse does. "12x"
// stops at the x and fails; a number too long for a long is clamped by strtol and then falls
// outside the range.
bool ParseInt(const std::string& text, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string modeName = argv[1];
  std::unique_ptr<trainglyph::TrainMode> mode;
  for (const auto& m : trainglyph::TrainModes())
    if (modeName == m.name) mode = m.make();
  if (!mode) {
    std::cerr << "trainglyph: unknown mode " << modeName << "\n";
    return Usage();
  }

  trainglyph::TrainOptions opt;
  opt.log = &std::cerr;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so the loop does not read it as an
    // option; false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    int n = 0;
    // A condition that fails on its value falls through the remaining names to the final else:
    // "--variants 99" is reported as a bad argument.
    if (a == "--reduced") {
      opt.reduced = true;
    } else if (a == "--out" && value(v)) {
      opt.output = v;
    } else if (a == "--font" && value(v)) {
      opt.plan.fonts.push_back(trainglyph::ParseFontSpec(v));
    } else if (a == "--sizes" && value(v)) {
      std::stringstream ss(v);
      std::string part;
      while (std::getline(ss, part, ',')) {
        if (!ParseInt(part, 8, 400, n)) return Usage();
        opt.plan.sizes.push_back(n);
      }
      opt.sizesGiven = true;
    } else if (a == "--variants" && value(v) && ParseInt(v, 1, 64, n)) {
      opt.plan.variants = n;
      opt.variantsGiven = true;
    } else if (a == "--threads" && value(v) && ParseInt(v, 1, 64, n)) {
      opt.plan.threads = n;
    } else if (a == "--seed" && value(v) && ParseInt(v, 0, 1 << 30, n)) {
      opt.plan.seed = static_cast<std::uint32_t>(n);
    } else if (a == "--set" && value(v) && v.find('=') != std::string::npos) {
      // Splits at the first '=', so "a=b=c" stores "b=c" under "a"; a repeated key keeps its last
      // value.
      opt.settings[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
    } else {
      std::cerr << "trainglyph: bad argument " << a << "\n";
      return Usage();
    }
  }
  if (opt.output.empty() || opt.plan.fonts.empty()) return Usage();
  return mode->Run(opt);
}
