// PdfJoin.cpp - parts read through their cross-reference tables, objects renumbered, one page tree.
//
// Index
//   Lexer                  the tokens of PDF's object syntax outside stream data
//   Renumber               an object's references mapped to the joined file's numbers
//   PdfJoin::Add, Finish
#include "PdfJoin.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <unordered_map>

namespace report {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

struct Token {
  enum Kind { kInt, kOther, kName, kWord, kOpen, kClose, kString, kEnd, kBad };
  Kind kind = kEnd;
  size_t begin = 0, end = 0;
  int64_t value = 0;  // kInt
};

class Lexer {
 public:
  Lexer(std::string_view text, size_t from) : s_(text), pos_(from) {}
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }
  std::string_view Text(const Token& t) const { return s_.substr(t.begin, t.end - t.begin); }
  bool Is(const Token& t, std::string_view text) const { return Text(t) == text; }

  Token Next() {
    while (pos_ < s_.size()) {
      if (IsSpace(s_[pos_])) {
        ++pos_;
      } else if (s_[pos_] == '%') {
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
    Token t;
    t.begin = pos_;
    if (pos_ >= s_.size()) return Done(t, Token::kEnd, pos_);
    const char c = s_[pos_];
    size_t i = pos_ + 1;
    switch (c) {
      case '(': {
        int depth = 1;
        while (i < s_.size() && depth > 0) {
          // A backslash takes the next byte with it, so an escaped parenthesis leaves depth alone:
          // (a\)b) is one token of six bytes. As the text's last byte it carries i to size + 1,
          // which std::min below brings back inside the text.
          if (s_[i] == '\\')
            ++i;
          else if (s_[i] == '(')
            ++depth;
          else if (s_[i] == ')')
            --depth;
          ++i;
        }
        return Done(t, depth == 0 && i <= s_.size() ? Token::kString : Token::kBad, std::min(i, s_.size()));
      }
      case '<':
        // A dictionary's << gets the same kind as [, so callers keep one depth for both. A single
        // < starts a hexadecimal string.
        if (i < s_.size() && s_[i] == '<') return Done(t, Token::kOpen, i + 1);
        while (i < s_.size() && s_[i] != '>') ++i;
        return Done(t, i < s_.size() ? Token::kString : Token::kBad, std::min(i + 1, s_.size()));
      case '>':
        return i < s_.size() && s_[i] == '>' ? Done(t, Token::kClose, i + 1) : Done(t, Token::kBad, i);
      case '[':
      case '{':
        return Done(t, Token::kOpen, i);
      case ']':
      case '}':
        return Done(t, Token::kClose, i);
      case ')':
        return Done(t, Token::kBad, i);
      case '/':
        while (i < s_.size() && !IsSpace(s_[i]) && !IsDelimiter(s_[i])) ++i;
        return Done(t, Token::kName, i);
      default:
        break;
    }
    while (i < s_.size() && !IsSpace(s_[i]) && !IsDelimiter(s_[i])) ++i;
    // Done fills t first, so that Text(t) works, and the kind is then refined: 12 is kInt, -12 and
    // 1.5 are kOther, obj stays kWord. A digit run too large for int64_t also stays kWord, which
    // callers asking for kInt reject.
    Done(t, Token::kWord, i);
    const std::string_view text = Text(t);
    if (std::all_of(text.begin(), text.end(), [](char d) { return d >= '0' && d <= '9'; })) {
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), t.value);
      if (ec == std::errc() && end == text.data() + text.size()) t.kind = Token::kInt;
    } else if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
      t.kind = Token::kOther;  // a real number or a signed one: never a reference
    }
    return t;
  }

 private:
  Token Done(Token& t, Token::Kind kind, size_t end) {
    t.kind = kind;
    t.end = end;
    pos_ = end;
    return t;
  }
  std::string_view s_;
  size_t pos_;
};

// The object at the start of text ("N 0 obj ... endobj") with every reference "n g R" in its
// value mapped through map (a number below 0 fails); stream data is never looked at. head gets
// the new text up to the object's "stream" or "endobj" keyword, from which on the text is kept:
// rest is where that keyword starts.
bool Renumber(std::string_view text, int64_t number, const std::function<int64_t(int64_t)>& map,
              std::string& head, size_t& rest) {
  Lexer lx(text, 0);
  const Token n = lx.Next(), g = lx.Next(), obj = lx.Next();
  if (n.kind != Token::kInt || n.value != number || g.kind != Token::kInt || g.value != 0 || !lx.Is(obj, "obj"))
    return false;
  head.clear();
  // Copying starts behind "obj", so the caller writes the new heading itself. With 7 mapped to 12,
  // "5 0 obj << /F 7 0 R >> endobj" gives the head " << /F 12 0 R >> " and a rest that points at
  // endobj.
  size_t copied = obj.end;
  Token before2, before1;
  int depth = 0;
  for (;;) {
    const Token t = lx.Next();
    switch (t.kind) {
      case Token::kEnd:
      case Token::kBad:
        return false;
      case Token::kOpen:
        ++depth;
        break;
      case Token::kClose:
        if (--depth < 0) return false;
        break;
      case Token::kWord:
        // The loop has to stop here, because the bytes after "stream" are arbitrary and would make
        // no sense as tokens.
        if ((lx.Is(t, "stream") || lx.Is(t, "endobj")) && depth == 0) {
          head.append(text.substr(copied, t.begin - copied));
          rest = t.begin;
          // Whatever follows must close the object.
          std::string_view tail = text.substr(t.begin);
          while (!tail.empty() && IsSpace(tail.back())) tail.remove_suffix(1);
          // Tested from the back, since the stream data in between may hold any bytes. White space
          // before the next object is allowed.
          return tail.size() >= 6 && tail.substr(tail.size() - 6) == "endobj";
        }
        // The two tokens before R are the object number and the generation. Copying resumes right
        // after the old number, so the generation and the R follow with the next append.
        if (lx.Is(t, "R") && before2.kind == Token::kInt && before1.kind == Token::kInt) {
          const int64_t mapped = map(before2.value);
          if (mapped < 0) return false;
          head.append(text.substr(copied, before2.begin - copied));
          head += std::to_string(mapped);
          copied = before2.end;
        }
        break;
      default:
        break;
    }
    // Shifting R in as well keeps references apart: in [7 0 R 8 0 R] the second R finds 8 and 0
    // before it.
    before2 = before1;
    before1 = t;
  }
}

// The reference "n 0 R" that follows the lexer's position, or -1.
int64_t ReadReference(Lexer& lx) {
  // Declarators are evaluated from left to right, so these are three consecutive tokens. They are
  // consumed even when the result is -1.
  const Token n = lx.Next(), g = lx.Next(), r = lx.Next();
  return n.kind == Token::kInt && g.kind == Token::kInt && g.value == 0 && lx.Is(r, "R") ? n.value : -1;
}

bool Expect(Lexer& lx, std::string_view text) {
  const Token t = lx.Next();
  return t.kind != Token::kEnd && lx.Is(t, text);
}

}  // namespace

PdfJoin::PdfJoin(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {
  if (!out_) error_ = "cannot create " + path;
  // The three slots reserve their numbers, so the first object taken over from a part becomes
  // number 4.
  offsets_.assign(3, 0);  // 1 the document information, 2 the catalog, 3 the page tree
}

bool PdfJoin::Fail(const std::string& why) {
  // The first reason is kept. From then on Ok() is false, and Add and Finish return at once.
  if (error_.empty()) error_ = why;
  return false;
}

void PdfJoin::Write(std::string_view bytes) {
  // written_ is the file position from which offsets_ and startxref are taken, so all output has
  // to pass through here. A failed write shows in the stream's state, which Add and Finish test
  // before they report success.
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  written_ += bytes.size();
}

// Checks the part's structure, gives out the new numbers, then writes. An object that Renumber
// refuses can still stop a part halfway; the error then blocks later calls. The object texts are
// views into pdf, which must stay in memory during the call.
bool PdfJoin::Add(std::string_view pdf) {
  if (!Ok()) return false;
  const std::string part = "part " + std::to_string(parts_ + 1) + ": ";
  // The trailer and the cross-reference table.
  const size_t start = pdf.rfind("startxref");
  if (start == std::string_view::npos) return Fail(part + "no startxref");
  Lexer lx(pdf, start + 9);
  const Token at = lx.Next();
  // The table must begin before the startxref keyword. A kInt has no sign, so the cast cannot turn
  // a negative number into a large one.
  if (at.kind != Token::kInt || static_cast<uint64_t>(at.value) >= start) return Fail(part + "bad startxref");
  const size_t xref = static_cast<size_t>(at.value);
  lx.SetPosition(xref);
  if (!Expect(lx, "xref")) return Fail(part + "no cross-reference table");
  std::unordered_map<int64_t, size_t> offsets;  // the objects in use
  for (;;) {
    const Token first = lx.Next();
    if (first.kind == Token::kWord && lx.Is(first, "trailer")) break;
    const Token count = lx.Next();
    if (first.kind != Token::kInt || count.kind != Token::kInt || count.value > 100000000)
      return Fail(part + "bad cross-reference section");
    size_t p = lx.Position();
    for (int64_t k = 0; k < count.value; ++k) {
      while (p < pdf.size() && IsSpace(pdf[p])) ++p;
      // An entry is read by position: in "0000000017 00000 n" the offset is bytes 0 to 9, the
      // generation 11 to 15 and the letter byte 17. Its line ending is skipped as white space
      // before the next entry.
      if (p + 18 > pdf.size() || pdf[p + 10] != ' ' || pdf[p + 16] != ' ') return Fail(part + "bad cross-reference entry");
      uint64_t offset = 0, generation = 0;
      std::from_chars(pdf.data() + p, pdf.data() + p + 10, offset);
      std::from_chars(pdf.data() + p + 11, pdf.data() + p + 16, generation);
      const char use = pdf[p + 17];
      if (use == 'n') {
        // An offset must lie before the table because the last object's text is cut off at xref.
        // Renumber and ReadReference accept generation 0 alone.
        if (generation != 0 || offset == 0 || offset >= xref) return Fail(part + "bad object offset");
        offsets[first.value + k] = static_cast<size_t>(offset);
      } else if (use != 'f') {
        return Fail(part + "bad cross-reference entry");
      }
      p += 18;
    }
    lx.SetPosition(p);
  }
  int64_t root = -1, info = -1;
  if (!Expect(lx, "<<")) return Fail(part + "bad trailer");
  for (int depth = 1; depth > 0;) {
    const Token t = lx.Next();
    if (t.kind == Token::kEnd || t.kind == Token::kBad) return Fail(part + "bad trailer");
    if (t.kind == Token::kOpen) ++depth;
    if (t.kind == Token::kClose) --depth;
    if (t.kind == Token::kName && depth == 1 && lx.Is(t, "/Root")) root = ReadReference(lx);
    if (t.kind == Token::kName && depth == 1 && lx.Is(t, "/Info")) info = ReadReference(lx);
  }
  // A missing or malformed /Root leaves -1, for which no object is found. /Info may be absent, but
  // one that is named must be in the table.
  if (!offsets.count(root) || (info >= 0 && !offsets.count(info))) return Fail(part + "no catalog");

  // Each object's text runs from its offset to the next object or the table.
  std::vector<std::pair<size_t, int64_t>> order;
  for (const auto& [number, offset] : offsets) order.emplace_back(offset, number);
  std::sort(order.begin(), order.end());
  std::unordered_map<int64_t, std::string_view> text;
  for (size_t i = 0; i < order.size(); ++i) {
    // With objects at 15 and 120 and the table at 300, the texts are bytes 15 to 119 and 120 to
    // 299. Two numbers sharing an offset give an empty range and fail.
    const size_t end = i + 1 < order.size() ? order[i + 1].first : xref;
    if (end <= order[i].first) return Fail(part + "objects overlap");
    text[order[i].second] = pdf.substr(order[i].first, end - order[i].first);
  }

  // The catalog holds the page tree and nothing else; the tree is flat.
  Lexer catalog(text[root], 0);
  // Steps over the heading "N 0 obj". The tokens after it must come in exactly the order below, so
  // an additional catalog entry fails the join instead of being lost.
  catalog.Next(), catalog.Next(), catalog.Next();
  if (!Expect(catalog, "<<") || !Expect(catalog, "/Type") || !Expect(catalog, "/Catalog") || !Expect(catalog, "/Pages"))
    return Fail(part + "unexpected catalog");
  const int64_t tree = ReadReference(catalog);
  if (!Expect(catalog, ">>") || !Expect(catalog, "endobj") || !offsets.count(tree)) return Fail(part + "unexpected catalog");
  Lexer pages(text[tree], 0);
  pages.Next(), pages.Next(), pages.Next();
  if (!Expect(pages, "<<") || !Expect(pages, "/Type") || !Expect(pages, "/Pages") || !Expect(pages, "/Kids") ||
      !Expect(pages, "["))
    return Fail(part + "unexpected page tree");
  std::vector<int64_t> kids;
  for (;;) {
    // One token is read ahead; unless it closes the array, the position is set back so that
    // ReadReference sees the whole reference. At the end of the text that gives -1, which ends the
    // loop with an error.
    const size_t before = pages.Position();
    const Token t = pages.Next();
    if (t.kind == Token::kClose) break;
    pages.SetPosition(before);
    const int64_t kid = ReadReference(pages);
    if (!offsets.count(kid) || kid == root || kid == tree || kid == info) return Fail(part + "unexpected page tree");
    kids.push_back(kid);
  }
  const Token countName = pages.Next(), count = pages.Next();
  // /Count is the number of pages below the tree. It equals the number of kids in a flat tree, so
  // a kid that is itself a tree of several pages is caught here.
  if (!pages.Is(countName, "/Count") || count.kind != Token::kInt || count.value != static_cast<int64_t>(kids.size()))
    return Fail(part + "unexpected page tree");
  // The tree's other entries (the procedure sets) hold no reference and are the same in every part.
  const size_t restBegin = pages.Position();
  size_t restEnd = restBegin;
  for (int depth = 1; depth > 0;) {
    const Token t = pages.Next();
    // This text is copied without renumbering, so a reference in it would keep the part's old
    // number.
    if (t.kind == Token::kEnd || t.kind == Token::kBad || pages.Is(t, "R")) return Fail(part + "unexpected page tree");
    if (t.kind == Token::kOpen) ++depth;
    if (t.kind == Token::kClose && --depth == 0) restEnd = t.begin;
  }
  // Begins directly behind the count, white space included, so Finish can append it to its own
  // count. The comparison with the first part is byte for byte.
  const std::string rest(text[tree].substr(restBegin, restEnd - restBegin));
  if (parts_ > 0 && rest != treeRest_) return Fail(part + "page tree differs from the first part's");
  treeRest_ = rest;

  // New numbers: the objects in file order after those written so far; the tree is the file's.
  std::unordered_map<int64_t, int64_t> renumbered;
  // A page's reference to its parent thus becomes 3 0 R. The catalog and the information get no
  // entry, so an object that refers to either fails.
  renumbered[tree] = 3;
  for (const auto& [offset, number] : order) {
    if (number == root || number == tree || number == info) continue;
    // Numbers are given out before the objects are written, because an object may refer to a later
    // one. With three slots in use, objects 5, 6 and 9 become 4, 5 and 6, and the next part goes
    // on at 7.
    offsets_.push_back(0);
    renumbered[number] = static_cast<int64_t>(offsets_.size());
  }
  const auto map = [&](int64_t old) -> int64_t {
    const auto it = renumbered.find(old);
    return it == renumbered.end() ? -1 : it->second;
  };
  std::string head;
  size_t restAt = 0;
  if (parts_ == 0) {
    if (pdf.substr(0, 5) != "%PDF-") return Fail(part + "no PDF header");
    // Everything before the first object is copied once. It is at least one byte long, so no
    // object starts at 0 and that value can mean "not yet written".
    Write(pdf.substr(0, order.front().first));
    if (info >= 0) {
      if (!Renumber(text[info], info, [](int64_t) { return -1; }, head, restAt))
        return Fail(part + "unexpected document information");
      offsets_[0] = written_;
      Write("1 0 obj");
      Write(head);
      Write(text[info].substr(restAt));
    }
  }
  for (const auto& [offset, number] : order) {
    if (number == root || number == tree || number == info) continue;
    const std::string_view object = text[number];
    if (!Renumber(object, number, map, head, restAt))
      return Fail(part + "object " + std::to_string(number) + " cannot be read");
    const int64_t now = renumbered[number];
    // Taken before the heading is written, because the table must point at the object's number.
    offsets_[static_cast<size_t>(now - 1)] = written_;
    Write(std::to_string(now) + " 0 obj");
    Write(head);
    Write(object.substr(restAt));
  }
  for (int64_t kid : kids) kids_.push_back(static_cast<uint64_t>(renumbered[kid]));
  ++parts_;
  if (!out_) return Fail("cannot write the joined file");
  return true;
}

bool PdfJoin::Finish() {
  if (!Ok()) return false;
  if (parts_ == 0) return Fail("no part");
  // The first part named no information. The trailer refers to object 1 regardless, so an empty
  // dictionary takes its place.
  if (offsets_[0] == 0) {
    offsets_[0] = written_;
    Write("1 0 obj\n<<\n>>\nendobj\n");
  }
  offsets_[1] = written_;
  Write("2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n");
  offsets_[2] = written_;
  // Written after the last part, when the kids and their count are complete; the pages already
  // refer to it as 3.
  std::string tree = "3 0 obj\n<<\n/Type /Pages\n/Kids \n[\n";
  for (uint64_t kid : kids_) tree += std::to_string(kid) + " 0 R\n";
  tree += "]\n/Count " + std::to_string(kids_.size()) + treeRest_ + ">>\nendobj\n";
  Write(tree);
  const uint64_t xref = written_;
  // The free entry 0 adds one: nine objects give "0 10" here and /Size 10 below. xref was taken
  // beforehand, so writing the table in pieces does not change it.
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (uint64_t offset : offsets_) {
    if (offset == 0) return Fail("an object was never written");
    // For an offset of up to ten digits this makes the 20 bytes that the format prescribes for an
    // entry, the blank before the newline included.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    table += entry;
    if (table.size() >= (1 << 16)) {
      Write(table);
      table.clear();
    }
  }
  table += "trailer\n<<\n/Size " + std::to_string(offsets_.size() + 1) + "\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  Write(table);
  // Pushes buffered bytes out, so that a late write error shows in the stream's state. Closing can
  // fail too and is tested separately.
  out_.flush();
  if (!out_) return Fail("cannot write the joined file");
  out_.close();
  return !out_.fail() || Fail("cannot close the joined file");
}

}  // namespace report
