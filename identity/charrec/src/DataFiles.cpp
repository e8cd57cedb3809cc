// Loading and writing of zdvdic.dat, Dst1.dat and Dst2.dat.
#include "charrec/DataFiles.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace zdv::charrec {
namespace {

// Classes that are never reported (the prior mark 156 gives them no chance).
const char kExcluded[] =
    "啊哎唉俺胺肮懊叭吧疤爸败稗膀磅镑谤剥雹悲卑狈惫苯笨甭鄙毙毖币庇痹敝弊贬辫膘鳖憋瘪濒箔脖膊怖猜睬餐残惭惨糙厕蹭搽"
    "豺搀谗猖嘲吵惩痴匙耻瞅臭搐疮捶蠢戳疵蹿篡窜瘁淬撮搓瘩殆怠氮惮悼瞪碘靛奠叼爹盯丢恫痘赌妒吨遁哆跺剁惰堕讹饿饵罚"
    "烦贩犯肪诽吠酚吩忿粪疯讽孵氟俘讣肝肛膏姘胳疙汞垢购咕蛊刮剐橥逛诡刽裹骸氦骇捍旱憾悍焊嚎耗呵貉嘿狠哼唬哗猾患痪"
    "豢谎恍蛔毁贿秽惑祸圾畸讥嫉祭悸妓颊假嫁歼奸缄贱僵酱嚼铰矫狡剿酵劫疥烬旯惊粳痉揪舅咎疚狙疽咀撅攫倔掘糠拷靠磕咳"
    "啃吭抠胯侩眶傀馈愧溃垃啦婪懒滥酪烙涝儡栗傈痢敛脸聊疗撂镣劣赁馏瘤聋咙窿搂篓漏掳卤虏赂戮屡氯滤挛孪裸薨码蚂骂嘛"
    "吗卖瞒馒谩薅盲锚铆酶霉煤每昧寐闷们眯醚靡糜谜娩瞄蔑抿摸膜魔拇募拿哪氖囊恼呢馁你匿腻溺蔫捏孽啮镊您狞脓虐疟挪懦"
    "糯哦殴呕啪叛乓耪咆刨呸赔抨碰砒劈脾刨呸赔抨碰砒劈脾疲痞屁撇瞥乒粕曝欺凄柒歧崎脐祈泣讫掐谴歉呛抢橇瞧鞘撬怯窃擒"
    "氢氰请囚泅蛆娶龋颧醛瘸炔瓤嚷惹妊冗蠕辱腮鳃叁嗓搔骚涩啥煞筛墒晌捎赊赦慑砷呻娠肾甥尸虱蚀誓逝是嗜噬恃赎孰漱耍摔"
    "谁嘶撕死怂讼嗽僳诉髓祟蓑唆他它她獭蹋胎酞贪瘫痰逃讨疼剔嚏剃舔酮痛偷吐颓蜕棠倘椭唾哇顽烷妄萎伪味胃喂瘟吻嗡我呜"
    "诬捂侮晤误嘻牺熄瞎暇吓涎嫌腺馅哮嚣邪泻衅腥惺匈朽嗅嘘酗恤癣眩血殉押呀蚜哑讶焉咽阉厌殃疡氧痒咬谣噎腋壹胰役臆疫"
    "淫蝇哟痈蛹釉诱吁狱冤陨孕晕砸灾咱赃脏葬糟蚤躁噪燥贼怎喳咋诈债蘸账瘴这疹狰症支脂殖痔窒盅肿诌咒嘱蛀拽赚赘籽渍揍"
    "卒诅纂罪昨亍丐孬噩匕睾鼗亟乜乩孛仄厣厮赝刈刎刭刳刿剀剞剡劓劐曰馐馕镦蛉鬣睥毽颟颥颛殛龌瞽罾氕氘氙氚氡氩氤氪氲"
    "遘遢屐屙孱屣屦羼鬻邋骣旮尻彘胬嬲嬖嫖姘忑忐恧脲膂臊膈腭腚腌脶刖硐毳孑孓螬蟮蝻螨蟪蠛螗蝤蟾蝽掮蛸蟥娼殁殂殇殄殛"
    "殡殓殍龀龃龅龆龇龈龉龊鼋鼍魅魃魇魉魈魍魑餍餮饔饕髑髌髋髂髁髀髅彀毂觳齑殳犟衽褫褛褶饽铵鬯耆眚嘈卟叱叽叩叨叻吖吖"
    "吆呒呓呔呃呗吲咔呷呱咂咛咄呶呦咝哐咭哂咴哒咧咦哕咻咿哌咩咪哝哏哞唛哧唠哽唑唧唪啧喵唿啐唼唷啖啷唰啜喋嗒喃喱喟啾"
    "嗖嗟喽喔嗪嗷嗉嘟嗑嗫嗬嗦嗝嗄嗯嗥嗲嗳嗌嗍嗨嗵嗤嘞嘌嘁嘤嘣嗾嘭噘噗嘬噍噢噙噜噌噔噤噱噫噻噼嚅嚓嚯囔囵囫圉馓锓钣镘"
    "铥锖铊铌铍锛恚恧恁恙恣馑馓馐馕庀庑庋庹廛廨廪膺忉馊饽夤飧夥饩饬饴饷馀怄怛钽钲钯擐摁攥撙擤攉攮擗撺撸搋揿搌搦搡摞"
    "摅揲揸揠捩掮掼捭掴捺掭耋蜗蝌蚺";

// Classes that names and places need: re-admitted after the exclusion (the level-2 ones are
// also spared the rare-character penalty).
const char kReadmitted[] =
    "缙珩珧玺珲琏琪瑛琦琨琰琮琬琛臧婺晏薇蔻菁莺莘菘菅萼菡萱蓓蔺蕤蕙蕲懿埭邝邬邛邺邸邰郅郢郄郓郜郗郾鄱酆玮珏煜煊炜楠"
    "昱昶昕昀晔晟晖晁晗暄轼辂樨芸芙芾芮芷茜荃荀荪莜浒浏洵浔沐沔泗泓淞潢弼瓯暨逵渚嵊嵩嶂嶷崧崴岱岚岑奕奚韬垓祺祯禧"
    "聿淼硖漕骁骅驷枞溧盱眙睢邳沭邗斐嵇甏褚烨笪獐煦潼簸砀厝缪媛"
    // excluded classes that real places and nations print: 吐鲁番市, 聊城市, 傈僳族
    "吐聊傈僳";

// Character i belongs to hanziSpecial template i of the model, so the order must not change and
// each character needs a class.
const char kHanziSpecial[] =
    "丫城郑女室市州瑞条徐奕韬凯业郊樑赟彬村华刚路杨勇宇陈杭国英抚叶县镇谢宿组慈都常獐桥家德雅忠昌市姚则伟戚信凌志长金川喜";

// Low byte first whatever the host, so the files can be exchanged between machines.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetU32(const uint8_t* p) {
  // The top byte is widened to unsigned first; shifted by 24 as an int, a value of 128 or more
  // would overflow.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
// Copies the bit pattern, so a float comes back from GetFloat exactly as it was.
void PutFloat(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}
float GetFloat(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

const std::array<int, kHanziSpecials>& HanziSpecialCodes() {
  static const std::array<int, kHanziSpecials> codes = [] {
    std::array<int, kHanziSpecials> a{};
    const std::vector<int> v = CodesOf(kHanziSpecial);
    for (int i = 0; i < kHanziSpecials && i < static_cast<int>(v.size()); ++i) a[i] = v[i];
    return a;
  }();
  return codes;
}

// Parallel to the alnumSpecial templates. MatchSpecial tests positions in this table by number,
// such as 3 and 4 for the brackets, so both must change together.
const std::array<int, kAlnumSpecials>& AlnumSpecialCodes() {
  static const std::array<int, kAlnumSpecials> codes = {
      DigitCode(0), DigitCode(0), DigitCode(6), kOpenBracket, kCloseBracket, DigitCode(3),
      DigitCode(6), DigitCode(8), DigitCode(8), DigitCode(7), DigitCode(9), DigitCode(3),
      DigitCode(0), DigitCode(9), DigitCode(3), DigitCode(3), DigitCode(4), DigitCode(9)};
  return codes;
}

const std::vector<int>& ExcludedCodes() {
  static const std::vector<int> codes = CodesOf(kExcluded);
  return codes;
}

const std::vector<int>& ReadmittedCodes() {
  static const std::vector<int> codes = CodesOf(kReadmitted);
  return codes;
}

// Digits start at 18, letters at 12 and the remaining classes at 0.
std::array<int8_t, kPriorCount> DefaultPriors() {
  std::array<int8_t, kPriorCount> p{};
  for (int c = kFirstDigit; c < kFirstDigit + 10; ++c) p[c] = 18;
  for (int c = kFirstLetter; c < kFirstDigit + kAlnumClasses; ++c) p[c] = 12;
  return p;
}

// Reads at most limit bytes and ignores the rest. A file shorter than the limit is no error here;
// callers judge the size. When opening fails, bytes keeps its old content.
bool ReadFileBytes(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t buffer[65536];
  while (bytes.size() < limit) {
    const size_t want = std::min(sizeof buffer, limit - bytes.size());
    const size_t got = std::fread(buffer, 1, want, f);
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (got < want) break;
  }
  std::fclose(f);
  return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered data and can fail by itself, so its result counts as well; it is
  // called even after a failed write.
  return std::fclose(f) == 0 && ok;
}

// Templates start as zeros, which the classifier treats as untrained, so nothing matches before a
// dictionary is loaded.
CharDictionary::CharDictionary() : store_(kTemplateBytes, 0) {
  model_.prior = DefaultPriors();
  prior_ = model_.prior;
}

// model_.prior keeps the values as given, while prior_ is the working copy with the class lists
// applied. Write stores the former.
void CharDictionary::SetModel(const ModelConstants& model) {
  model_ = model;
  hasModel_ = true;
  prior_ = model_.prior;
  ApplyClassLists();
}

void CharDictionary::SetRank(RankModel rank) {
  rank_ = std::move(rank);
  hasRank_ = true;
}

// The order matters: exclusion marks first, then re-admission lifts the marked classes to 3. A
// re-admitted class that already has a prior of zero or more keeps it.
void CharDictionary::ApplyClassLists() {
  for (int c : ExcludedCodes()) prior_[c] = static_cast<int8_t>(kExcludedMark);
  for (int c : ReadmittedCodes())
    if (prior_[c] < 0) prior_[c] = 3;
}

// Returns 1 if the file cannot be opened, with the present content unchanged, and 0 otherwise.
// Templates absent from a short file stay zero. The model and rank blocks are optional, and
// HasRank tells the classifier whether the latter was accepted.
int CharDictionary::Load(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, kTemplateBytes + kModelBytes + kRankBytes, bytes)) return 1;
  std::fill(store_.begin(), store_.end(), 0);
  if (!bytes.empty())
    std::memcpy(store_.data(), bytes.data(), std::min(bytes.size(), kTemplateBytes));
  hasModel_ = false;
  hasRank_ = false;
  model_ = ModelConstants{};
  model_.prior = DefaultPriors();
  rank_ = RankModel{};
  const uint8_t* m = bytes.data() + kTemplateBytes;
  // Optional blocks are recognised by the exact total size before their tags are read, so the
  // comparisons below stay inside the buffer.
  const bool withRank = bytes.size() == kTemplateBytes + kModelBytes + kRankBytes;
  if ((bytes.size() == kTemplateBytes + kModelBytes || withRank) &&
      std::memcmp(m, kModelTag, 8) == 0 && GetU32(m + 8) == kModelVersion) {
    const uint8_t* low = m + 12;
    const uint8_t* high = low + 64 * kRawFeatures;
    // The low bytes of all weights come first, then the high bytes, with 32768 added to avoid a
    // sign. A weight of -2 is stored as 32766, low 254 and high 127: 256 * 127 + 254 - 32768 = -2.
    for (size_t i = 0; i < 64 * kRawFeatures; ++i)
      model_.weights[i] = static_cast<int16_t>(256 * high[i] + low[i] - 32768);
    const uint8_t* s = high + 64 * kRawFeatures;
    for (auto& t : model_.hanziSpecial) std::memcpy(t.data(), s, 64), s += 64;
    for (auto& t : model_.alnumSpecial) std::memcpy(t.data(), s, 64), s += 64;
    std::memcpy(model_.prior.data(), s, kPriorCount);
    hasModel_ = true;
    const uint8_t* r = m + kModelBytes;
    // A rank block with a different tag or dimensions is ignored, and the model read before it
    // remains in use.
    if (withRank && std::memcmp(r, kRankTag, 8) == 0 && GetU32(r + 8) == kRankInputs &&
        GetU32(r + 12) == kRankOutputs) {
      r += 16;
      for (float& w : rank_.weights) w = GetFloat(r), r += 4;
      for (float& o : rank_.offset) o = GetFloat(r), r += 4;
      for (uint8_t& t : rank_.trained) t = *r++ ? 1 : 0;
      for (int16_t& t : rank_.templates) t = static_cast<int16_t>(r[0] | r[1] << 8), r += 2;
      hasRank_ = true;
    }
  }
  // Runs with or without a model block, so the class lists also apply to the default priors.
  prior_ = model_.prior;
  ApplyClassLists();
  return 0;
}

// Writes the blocks in the order Load reads them; any change here needs its counterpart there. The
// model block is written even if none was set.
bool CharDictionary::Write(const std::string& path) const {
  std::vector<uint8_t> out(store_);
  out.insert(out.end(), kModelTag, kModelTag + 8);
  PutU32(out, kModelVersion);
  std::vector<uint8_t> low(64 * kRawFeatures), high(64 * kRawFeatures);
  for (size_t i = 0; i < low.size(); ++i) {
    const int v = model_.weights[i] + 32768;
    low[i] = static_cast<uint8_t>(v & 0xFF);
    high[i] = static_cast<uint8_t>(v >> 8);
  }
  out.insert(out.end(), low.begin(), low.end());
  out.insert(out.end(), high.begin(), high.end());
  for (const auto& t : model_.hanziSpecial) out.insert(out.end(), t.begin(), t.end());
  for (const auto& t : model_.alnumSpecial) out.insert(out.end(), t.begin(), t.end());
  for (int8_t p : model_.prior) out.push_back(static_cast<uint8_t>(p));
  // Left out entirely when there is no rank model, since Load tells the two layouts apart by file
  // size.
  if (hasRank_) {
    out.insert(out.end(), kRankTag, kRankTag + 8);
    PutU32(out, kRankInputs);
    PutU32(out, kRankOutputs);
    for (float w : rank_.weights) PutFloat(out, w);
    for (float o : rank_.offset) PutFloat(out, o);
    for (uint8_t t : rank_.trained) out.push_back(t ? 1 : 0);
    for (int16_t t : rank_.templates) {
      const auto u = static_cast<uint16_t>(t);
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  return WriteFileBytes(path, out);
}

// Both files are read before anything is replaced, so a failure keeps the old lists.
int PairLists::Load(const std::string& dst1, const std::string& dst2) {
  std::vector<uint8_t> a, b;
  if (!ReadFileBytes(dst1, kMaxBytes, a)) return 1;
  if (!ReadFileBytes(dst2, kMaxBytes, b)) return 1;
  Set(std::move(a), std::move(b));
  return 0;
}

void PairLists::Set(std::vector<uint8_t> dst1, std::vector<uint8_t> dst2) {
  if (dst1.size() > kMaxBytes) dst1.resize(kMaxBytes);
  if (dst2.size() > kMaxBytes) dst2.resize(kMaxBytes);
  dst1_ = std::move(dst1);
  dst2_ = std::move(dst2);
}

// Past the end it returns the terminator 0xFFFF, so a truncated file ends a list instead of
// reading outside the buffer.
uint16_t PairLists::Unit1(size_t i) const {
  return 2 * i + 1 < dst1_.size() ? static_cast<uint16_t>(dst1_[2 * i] | dst1_[2 * i + 1] << 8)
                                  : 0xFFFF;
}

// dst2 maps a code to the position of its entry in dst1, counted in 16-bit units. An entry holds
// the distance to its second list, a zero, then both lists, each closed by 0xFFFF.
std::vector<int> PairLists::List(int code, bool second) const {
  std::vector<int> out;
  if (code < 0) return out;
  size_t e = 0;  // a code the index does not cover reads the entry at position 0
  if (2 * size_t(code) + 1 < dst2_.size())
    e = static_cast<uint16_t>(dst2_[2 * code] | dst2_[2 * code + 1] << 8);
  const size_t units = dst1_.size() / 2;
  if (e >= units) return out;
  // For an entry 5 0 a b FFFF c FFFF the first list starts at unit 2 and the second at unit 5.
  size_t i = second ? e + Unit1(e) : e + 2;
  for (; i < units; ++i) {
    const uint16_t v = Unit1(i);
    if (v == 0xFFFF) break;
    out.push_back(v);
  }
  return out;
}

// Produces the two byte arrays that PairLists reads and returns the number of codes placed, which
// may be smaller than the number given.
int BuildPairLists(const std::map<int, std::pair<std::set<int>, std::set<int>>>& lists,
                   std::vector<uint8_t>& dst1, std::vector<uint8_t>& dst2) {
  // Entry 0 is a shared empty one: both its lists start at unit 2, which is a terminator. Codes
  // without an entry point to it through the zeros of the index.
  std::vector<uint16_t> units = {2, 0, 0xFFFF, 0xFFFF};
  std::vector<uint16_t> index(kClassCount, 0);
  const size_t maxUnits = PairLists::kMaxBytes / 2;
  int placed = 0;
  for (const auto& [code, sets] : lists) {
    if (code < 0 || code >= kClassCount) continue;
    // Two header units, both lists and a terminator for each: lists of 2 and 1 codes need 7 units.
    const size_t need = 2 + sets.first.size() + 1 + sets.second.size() + 1;
    // An entry that does not fit is passed over, and a smaller one later may still be placed. The
    // map runs in ascending order, so lower codes get room first.
    if (units.size() + need > maxUnits) continue;
    const size_t e = units.size();
    units.push_back(static_cast<uint16_t>(2 + sets.first.size() + 1));
    units.push_back(0);
    for (int c : sets.first) units.push_back(static_cast<uint16_t>(c));
    units.push_back(0xFFFF);
    for (int c : sets.second) units.push_back(static_cast<uint16_t>(c));
    units.push_back(0xFFFF);
    index[code] = static_cast<uint16_t>(e);
    ++placed;
  }
  dst1.clear();
  // Low byte first, as Unit1 and List put them together.
  for (uint16_t u : units) dst1.push_back(u & 0xFF), dst1.push_back(u >> 8);
  dst2.clear();
  for (uint16_t u : index) dst2.push_back(u & 0xFF), dst2.push_back(u >> 8);
  return placed;
}

}  // namespace zdv::charrec
