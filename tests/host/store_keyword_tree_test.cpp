// SPDX-License-Identifier: MIT
// The keyword tree's forms in XMP: each form alone reads into the same
// paths, a form a program wrote wrongly is read as far as it goes with a
// fault for each item that is no path (never split or repaired), levels
// holding a separator stay whole where the form can hold them, every form
// written reads back as written, and the store writes lr and mwg-kw always,
// the other two only where the file has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/store/keyword_tree.h"
#include "host/store/xmp_keyword_forms.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::KeywordForm;
using concord::store::KeywordFormRead;
using concord::store::KeywordPath;
using Paths = std::vector<KeywordPath>;

constexpr const char* kNamespaces =
    " xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\""
    " xmlns:mwg-kw=\"http://www.metadataworkinggroup.com/schemas/keywords/\""
    " xmlns:kw=\"http://www.metadataworkinggroup.com/schemas/keywords/\""
    " xmlns:digiKam=\"http://www.digikam.org/ns/1.0/\""
    " xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0/\""
    " xmlns:MS=\"http://ns.microsoft.com/photo/1.0\"";

std::string Packet(const std::string& body) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\"" +
         std::string(kNamespaces) + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

Exiv2::XmpData Decode(const std::string& body) {
  concord::store::InitializeExiv2();
  Exiv2::XmpData xmp;
  EXPECT_EQ(Exiv2::XmpParser::decode(xmp, Packet(body)), 0) << body;
  return xmp;
}

std::string Bag(const char* property, std::vector<const char*> items, const char* kind = "Bag") {
  std::string out = std::string("<") + property + "><rdf:" + kind + ">";
  for (const char* item : items) out += std::string("<rdf:li>") + item + "</rdf:li>";
  return out + "</rdf:" + kind + "></" + property + ">";
}

// A mwg-kw node: its keyword, its Applied (nullptr: none), its children.
std::string Node(const char* keyword, const char* applied, const std::string& children = "",
                 const char* prefix = "mwg-kw") {
  const std::string p = prefix;
  std::string out = "<rdf:li rdf:parseType=\"Resource\">";
  if (keyword != nullptr) out += "<" + p + ":Keyword>" + keyword + "</" + p + ":Keyword>";
  if (applied != nullptr) out += "<" + p + ":Applied>" + applied + "</" + p + ":Applied>";
  if (!children.empty())
    out += "<" + p + ":Children><rdf:Bag>" + children + "</rdf:Bag></" + p + ":Children>";
  return out + "</rdf:li>";
}

std::string Mwg(const std::string& nodes, const char* prefix = "mwg-kw") {
  const std::string p = prefix;
  return "<" + p + ":Keywords rdf:parseType=\"Resource\"><" + p + ":Hierarchy><rdf:Bag>" + nodes +
         "</rdf:Bag></" + p + ":Hierarchy></" + p + ":Keywords>";
}

struct ReadCase {
  const char* label;
  KeywordForm form;
  std::string body;
  Paths paths;
  size_t faults;
};

std::string CaseName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.label; }

const std::vector<ReadCase>& ReadCases() {
  static const std::vector<ReadCase> cases = {
      {"Lightroom",
       KeywordForm::kLightroom,
       Bag("lr:hierarchicalSubject", {"Places|France|Paris", "People|Ann"}),
       {{"Places", "France", "Paris"}, {"People", "Ann"}},
       0},
      {"DigiKam",
       KeywordForm::kDigiKam,
       Bag("digiKam:TagsList", {"Places/France/Paris", "People/Ann"}, "Seq"),
       {{"Places", "France", "Paris"}, {"People", "Ann"}},
       0},
      {"Microsoft",
       KeywordForm::kMicrosoft,
       Bag("MicrosoftPhoto:LastKeywordXMP", {"Places/France/Paris"}),
       {{"Places", "France", "Paris"}},
       0},
      // The namespace as ExifTool writes it, without its last "/".
      {"MicrosoftWithoutSlash",
       KeywordForm::kMicrosoft,
       Bag("MS:LastKeywordXMP", {"Places/France/Paris"}),
       {{"Places", "France", "Paris"}},
       0},
      // Leaves are applied without saying so, ancestors not.
      {"MwgDefaults",
       KeywordForm::kMwg,
       Mwg(Node("Places", nullptr, Node("France", nullptr, Node("Paris", nullptr))) +
           Node("People", nullptr, Node("Ann", nullptr))),
       {{"Places", "France", "Paris"}, {"People", "Ann"}},
       0},
      {"MwgAppliedAncestor",
       KeywordForm::kMwg,
       Mwg(Node("Places", "True", Node("France", "false", Node("Paris", nullptr)))),
       {{"Places"}, {"Places", "France", "Paris"}},
       0},
      {"MwgLeafNotApplied",
       KeywordForm::kMwg,
       Mwg(Node("Places", nullptr, Node("Paris", "False") + Node("Lyon", nullptr))),
       {{"Places", "Lyon"}},
       0},
      // The packet's own prefix for the namespace, which exiv2 keeps inside.
      {"MwgOtherPrefix",
       KeywordForm::kMwg,
       Mwg(Node("Places", nullptr, Node("Paris", nullptr, "", "kw"), "kw"), "kw"),
       {{"Places", "Paris"}},
       0},
      // A level holding the other forms' separator stays whole.
      {"LightroomSlashInLevel",
       KeywordForm::kLightroom,
       Bag("lr:hierarchicalSubject", {"Music|AC/DC"}),
       {{"Music", "AC/DC"}},
       0},
      {"MwgBarInLevel",
       KeywordForm::kMwg,
       Mwg(Node("Music", nullptr, Node("a|b", nullptr))),
       {{"Music", "a|b"}},
       0},
      // What the slash forms hold is split at every "/": they cannot say
      // otherwise.
      {"DigiKamSlashes",
       KeywordForm::kDigiKam,
       Bag("digiKam:TagsList", {"Music/AC/DC"}, "Seq"),
       {{"Music", "AC", "DC"}},
       0},
      {"RepeatsOnce",
       KeywordForm::kLightroom,
       Bag("lr:hierarchicalSubject", {"A|B", "A|B"}),
       {{"A", "B"}},
       0},
      // Faults: each item that is no path is told, the others read.
      {"EmptyLevels",
       KeywordForm::kLightroom,
       Bag("lr:hierarchicalSubject", {"A||B", "|A", "A|", "C|D"}),
       {{"C", "D"}},
       3},
      {"DigiKamEmptyLevel",
       KeywordForm::kDigiKam,
       Bag("digiKam:TagsList", {"A//B", "E"}, "Seq"),
       {{"E"}},
       1},
      {"LightroomText",
       KeywordForm::kLightroom,
       "<lr:hierarchicalSubject>A|B</lr:hierarchicalSubject>",
       {},
       1},
      {"MwgNoName",
       KeywordForm::kMwg,
       Mwg(Node(nullptr, nullptr, Node("Orphan", nullptr)) + Node("Ok", nullptr)),
       {{"Ok"}},
       1},
      {"MwgBadApplied",
       KeywordForm::kMwg,
       Mwg(Node("Places", "yes") + Node("Ok", nullptr)),
       {{"Ok"}},
       1},
      {"MwgHierarchyText",
       KeywordForm::kMwg,
       "<mwg-kw:Keywords rdf:parseType=\"Resource\"><mwg-kw:Hierarchy>A</mwg-kw:Hierarchy>"
       "</mwg-kw:Keywords>",
       {},
       1},
  };
  return cases;
}

class KeywordFormReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(KeywordFormReading, ReadsPathsAndFaults) {
  const ReadCase& c = GetParam();
  const Exiv2::XmpData xmp = Decode(c.body);
  const KeywordFormRead read = concord::store::ReadKeywordForm(xmp, c.form);
  EXPECT_TRUE(read.present);
  EXPECT_EQ(read.paths, c.paths);
  EXPECT_EQ(read.faults.size(), c.faults);
  for (const std::string& fault : read.faults) {
    EXPECT_NE(fault.find(concord::store::KeywordFormName(c.form)), std::string::npos) << fault;
  }
  // The other forms know nothing of it.
  for (const KeywordForm other : concord::store::KeywordFormsByTrust()) {
    if (other != c.form) {
      EXPECT_FALSE(concord::store::ReadKeywordForm(xmp, other).present);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KeywordFormReading, ::testing::ValuesIn(ReadCases()), CaseName);

// Every form takes every tree it can spell and gives it back; writing it
// again changes nothing.
TEST(KeywordFormWrite, EachFormReadsBackWhatWasWritten) {
  const Paths tree = {{"Places", "France", "Paris"}, {"Places"}, {"People", "Ann"}, {"Ölfarbe"}};
  for (const KeywordForm form : concord::store::KeywordFormsByTrust()) {
    SCOPED_TRACE(concord::store::KeywordFormName(form));
    Exiv2::XmpData xmp = Decode("");
    EXPECT_TRUE(concord::store::WriteKeywordForm(&xmp, form, tree));
    std::string packet;
    ASSERT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
    Exiv2::XmpData again;
    ASSERT_EQ(Exiv2::XmpParser::decode(again, packet), 0);
    const KeywordFormRead read = concord::store::ReadKeywordForm(again, form);
    EXPECT_TRUE(read.faults.empty());
    EXPECT_TRUE(concord::store::SamePaths(read.paths, tree));
    EXPECT_FALSE(
        concord::store::WriteKeywordForm(&again, form, {tree[2], tree[0], tree[1], tree[3]}));
    EXPECT_TRUE(concord::store::WriteKeywordForm(&again, form, {}));
    EXPECT_FALSE(concord::store::ReadKeywordForm(again, form).present);
  }
}

TEST(KeywordFormWrite, MwgSaysAppliedOnEveryNode) {
  Exiv2::XmpData xmp = Decode("");
  concord::store::WriteKeywordForm(&xmp, KeywordForm::kMwg, {{"A", "B"}, {"A", "C"}});
  std::vector<std::string> applied;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    if (datum.key().find("Applied") != std::string::npos)
      applied.push_back(datum.key() + "=" + datum.toString());
  }
  EXPECT_EQ(applied, (std::vector<std::string>{
                         "Xmp.mwg-kw.Keywords/mwg-kw:Hierarchy[1]/mwg-kw:Applied=False",
                         "Xmp.mwg-kw.Keywords/mwg-kw:Hierarchy[1]/mwg-kw:Children[1]/"
                         "mwg-kw:Applied=True",
                         "Xmp.mwg-kw.Keywords/mwg-kw:Hierarchy[1]/mwg-kw:Children[2]/"
                         "mwg-kw:Applied=True",
                     }));
}

// concord's notation holds any level; the forms' own spellings split at
// their separator, and an empty level is no path.
TEST(KeywordPathText, NotationRoundTripsAndRefusesEmptyLevels) {
  using concord::store::FormatPath;
  using concord::store::ParsePath;
  const struct {
    const char* text;
    KeywordPath path;
    const char* shown;  // nullptr: as given
  } rows[] = {
      {"Places|France|Paris", {"Places", "France", "Paris"}, nullptr},
      {" Places | France ", {"Places", "France"}, "Places|France"},
      {"Music|AC/DC", {"Music", "AC/DC"}, nullptr},
      {"a\\|b|c", {"a|b", "c"}, nullptr},
      {"C:\\\\photos", {"C:\\photos"}, nullptr},
      {"C:\\photos", {"C:\\photos"}, "C:\\\\photos"},
  };
  for (const auto& row : rows) {
    std::string why;
    const std::optional<KeywordPath> path = ParsePath(row.text, &why);
    ASSERT_TRUE(path) << row.text << ": " << why;
    EXPECT_EQ(*path, row.path) << row.text;
    EXPECT_EQ(FormatPath(*path), row.shown ? row.shown : row.text);
    EXPECT_EQ(ParsePath(FormatPath(*path), &why), path);
  }
  for (const char* bad : {"", "A||B", "|A", "A|", "A| |B"}) {
    std::string why;
    EXPECT_FALSE(ParsePath(bad, &why)) << bad;
    EXPECT_NE(why.find("empty level"), std::string::npos) << why;
  }
}

// The store: lr and mwg-kw are always written, the others only where the
// file has them; a path a held form cannot spell, or a faulty form, is
// refused with the file unchanged; removal takes every form.
class StoreKeywordTree : public ::testing::Test {
 protected:
  concord::store::ExivStorePtr Open(const std::string& file) {
    std::string reason;
    concord::store::ExivStorePtr store =
        concord::store::OpenExivStore(file, &reason, concord::store::OpenFor::kWriting);
    EXPECT_TRUE(store) << reason;
    return store;
  }
  std::vector<KeywordFormRead> Reopened(const std::string& file) {
    return Open(file)->GetKeywordForms();
  }
  ScratchDir dir_;
};

TEST_F(StoreKeywordTree, WritesTheAlwaysFormsAndKeepsTheirPlaceOnReopen) {
  const std::string file = dir_.Copy("host_bare.jpg", "a.jpg");
  {
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_EQ(store->SetKeywordTree({{"Places", "Paris"}, {"Music", "AC/DC"}}), MX_S_OK);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
  }
  const std::vector<KeywordFormRead> forms = Reopened(file);
  ASSERT_EQ(forms.size(), 4u);
  for (const KeywordFormRead& form : forms) {
    SCOPED_TRACE(concord::store::KeywordFormName(form.form));
    EXPECT_EQ(form.present, concord::store::AlwaysWritten(form.form));
    if (form.present) {
      EXPECT_EQ(form.paths, (Paths{{"Places", "Paris"}, {"Music", "AC/DC"}}));
    }
  }
  concord::store::ExivStorePtr store = Open(file);
  EXPECT_EQ(store->RemoveKeywordTree(), MX_S_OK);
  EXPECT_EQ(store->RemoveKeywordTree(), concord::store::STORE_S_NOTHING);
  for (const KeywordFormRead& form : store->GetKeywordForms()) EXPECT_FALSE(form.present);
}

TEST_F(StoreKeywordTree, RefusesWhatAHeldFormCannotSpellAndFaultyForms) {
  const std::string file = dir_.Copy("host_bare.jpg", "a.jpg");
  concord::store::ExivStorePtr store = Open(file);
  // A level holding "|" fits no lr item.
  EXPECT_EQ(store->SetKeywordTree({{"a|b"}}), concord::store::STORE_E_BADVALUE);
  EXPECT_FALSE(store->IsModified());
  ASSERT_EQ(store->SetKeywordTree({{"Places", "Paris"}}), MX_S_OK);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  store.reset();
  // A digiKam list joins the file: "/" in a level now has no place.
  store = Open(file);
  // Through the store's XMP path, as another program would have written it.
  auto set_tags = [&](const std::u16string& item) {
    TestPath tags = XmpPath(store->GetFormatCode(), kXmpSeq, u"digiKam:TagsList");
    return store->SetValue(&tags, Texts({item}).get());
  };
  ASSERT_EQ(set_tags(u"Places/Paris"), MX_S_OK);
  EXPECT_EQ(store->SetKeywordTree({{"Music", "AC/DC"}}), concord::store::STORE_E_BADVALUE);
  ASSERT_EQ(store->SetKeywordTree({{"Places", "Lyon"}}), MX_S_OK);
  for (const KeywordFormRead& form : store->GetKeywordForms()) {
    if (form.present) {
      EXPECT_EQ(form.paths, (Paths{{"Places", "Lyon"}}));
    }
  }
  // A faulty item in a held form: nothing is written over it.
  ASSERT_EQ(set_tags(u"Places//Lyon"), MX_S_OK);
  EXPECT_EQ(store->SetKeywordTree({{"Places", "Nice"}}), concord::store::STORE_E_BADVALUE);
  EXPECT_EQ(store->GetKeywordForms()[0].paths, (Paths{{"Places", "Lyon"}}));
}

}  // namespace
}  // namespace store_test
