// mkidcard - writes one synthetic identity-card scan.
//
//   mkidcard --generation 1|2 --side front|back --number N --name NAME --seed S --out FILE
//            [--angle DEG] [--upside-down] [--blur R] [--noise SIGMA] [--jpeg Q] [--truth]
//
// Fields not given are made up from the seed. The identity number must be valid: 18 characters
// with their check digit (17 digits get theirs appended), or 15 digits on a first-generation
// card. The picture format follows the extension of FILE (.bmp, .jpg, .png). --truth prints
// the ground truth (GBK texts shown as UTF-8) after writing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QGuiApplication>

#include "platform/codepage.h"
#include "testkit/IdCard.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mkidcard --generation 1|2 --side front|back [--number N] [--name NAME]\n"
               "                [--seed S] --out FILE [--angle DEG] [--upside-down] [--blur R]\n"
               "                [--noise SIGMA] [--jpeg Q] [--truth]\n");
  return 2;
}

bool ParseInt(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end && *end == '\0' && end != text;
}

bool ParseDouble(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  long generation = 2, seed = 1;
  std::string side = "front", number, name, out;
  testkit::IdCardEffects effects;
  bool truth = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    long n = 0;
    double d = 0;
    if (arg == "--generation" && (v = value()) && ParseInt(v, n)) generation = n;
    else if (arg == "--side" && (v = value())) side = v;
    else if (arg == "--number" && (v = value())) number = v;
    else if (arg == "--name" && (v = value())) name = v;
    else if (arg == "--seed" && (v = value()) && ParseInt(v, n)) seed = n;
    else if (arg == "--out" && (v = value())) out = v;
    else if (arg == "--angle" && (v = value()) && ParseDouble(v, d)) effects.angleDegrees = d;
    else if (arg == "--upside-down") effects.upsideDown = true;
    else if (arg == "--blur" && (v = value()) && ParseDouble(v, d)) effects.blurRadius = d;
    else if (arg == "--noise" && (v = value()) && ParseDouble(v, d)) effects.noise = d;
    else if (arg == "--jpeg" && (v = value()) && ParseInt(v, n)) effects.jpegQuality = static_cast<int>(n);
    else if (arg == "--truth") truth = true;
    else return Usage();
  }
  if (out.empty() || (generation != 1 && generation != 2) || (side != "front" && side != "back"))
    return Usage();
  if (effects.angleDegrees < -3 || effects.angleDegrees > 3) {
    std::fprintf(stderr, "mkidcard: the turn is at most 3 degrees either way\n");
    return 2;
  }
  testkit::IdPerson person = testkit::MakePerson(static_cast<uint32_t>(seed), static_cast<int>(generation));
  if (!name.empty()) {
    if (!platform::Utf8ToGbk(name)) {
      std::fprintf(stderr, "mkidcard: the name cannot be written in GBK\n");
      return 2;
    }
    person.name = name;
  }
  if (!number.empty()) {
    if (number.size() == 17 && number.find_first_not_of("0123456789") == std::string::npos)
      number += testkit::IdNumberCheckDigit(number);
    if (!testkit::IsValidIdNumber(number) || (number.size() == 15 && generation != 1)) {
      std::fprintf(stderr, "mkidcard: %s is not a valid identity number\n", number.c_str());
      return 2;
    }
    person.number = number;
    // The birth date printed on the card is the one the number holds.
    const std::string date = number.size() == 18 ? number.substr(6, 8) : "19" + number.substr(6, 6);
    person.birthYear = std::atoi(date.substr(0, 4).c_str());
    person.birthMonth = std::atoi(date.substr(4, 2).c_str());
    person.birthDay = std::atoi(date.substr(6, 2).c_str());
  }
  const testkit::IdCardImage card =
      testkit::RenderIdCard(person, static_cast<int>(generation),
                            side == "front" ? testkit::CardSide::kFront : testkit::CardSide::kBack,
                            effects, static_cast<uint32_t>(seed));
  if (!testkit::SaveIdCard(card, out)) {
    std::fprintf(stderr, "mkidcard: cannot write %s\n", out.c_str());
    return 1;
  }
  if (truth) {
    for (const auto& [field, value] : card.fields)
      std::printf("%s\t%s\n", field.c_str(), platform::GbkToUtf8Lossy(value).c_str());
    for (const testkit::TruthLine& line : card.lines)
      std::printf("line %s\t%d %d %d %d\t%zu chars\n", line.field.c_str(), line.left, line.right,
                  line.low, line.high, line.chars.size());
  }
  return 0;
}
