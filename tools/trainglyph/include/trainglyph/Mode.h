// Mode.h - one trainer per classifier, chosen by name on the command line.
//
// Index
//   TrainOptions   the output file, the render plan, the reduced flag and the log stream
//   TrainMode      a trainer: its name, its one-line help, Run
//   TrainModes     the table of trainers (src/Modes.cpp)
//
// Notes
//  1. A trainer owns everything particular to its classifier: the class list, the features,
//     the model layout and its file. The frame parses the command line and supplies rendering,
//     degradation and the fitting helpers (Samples.h, Degrade.h, Fit.h).
//  2. `reduced` asks for a model small enough to build in CI in well under two minutes with
//     four threads; the full model is the one delivered.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "trainglyph/Samples.h"

namespace trainglyph {

struct TrainOptions {
  std::string output;
  RenderPlan plan;
  bool reduced = false;
  bool sizesGiven = false, variantsGiven = false;
  std::map<std::string, std::string> settings;  // --set key=value, read by the trainer
  std::ostream* log = nullptr;
};

class TrainMode {
 public:
  virtual ~TrainMode() = default;
  virtual const char* Name() const = 0;
  virtual const char* Help() const = 0;
  // Trains and writes options.output; 0 on success, otherwise a process exit code.
  virtual int Run(const TrainOptions& options) = 0;
};

struct ModeEntry {
  const char* name;
  std::unique_ptr<TrainMode> (*make)();
};

const std::vector<ModeEntry>& TrainModes();

}  // namespace trainglyph
