// The strict reading of the picker's answer: what it accepts and what rejects it whole.
#include <gtest/gtest.h>

#include "browser/pick.h"
#include "support/deep_json.h"

namespace {

using browser::Picked;
using browser::Source;

// Objects and arrays may be mixed: here one source is an object and the next an array, inside a
// description that is itself an object. The unknown "extra" key does no harm.
TEST(PickedTest, ReadsObjectsArraysAndAttributeFormsInTheirOrder) {
  auto p = Picked::parse(R"({"tag":"a","id":"go","classes":["btn","x"],"text":"Go",
      "attrs":{"href":"/a","title":"T"},"sources":[{"file":"src/A.jsx","line":12,"column":null,"exact":true},
      ["src/B.vue",3]],"components":["App"],"origin":"http://localhost:3000","extra":{"a":1}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->tag, "a");
  EXPECT_EQ(p->classes, (std::vector<std::string>{"btn", "x"}));
  EXPECT_EQ(p->attrs,
            (std::vector<std::pair<std::string, std::string>>{{"href", "/a"}, {"title", "T"}}));
  ASSERT_EQ(p->sources.size(), 2u);
  // A null column reads the same as an absent one.
  EXPECT_EQ(p->sources[0], (Source{"src/A.jsx", 12, std::nullopt, true}));
  // In array form the values go by position, and those left off the end take their defaults: no
  // column, and exact false.
  EXPECT_EQ(p->sources[1], (Source{"src/B.vue", 3, std::nullopt, false}));
  // The whole description may be an array too, cut short after the attributes, which here come as
  // name and value pairs instead of an object.
  auto listed = Picked::parse(R"(["div","",[],"",[["name","q"]]])");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->attrs.size(), 1u);
  auto empty = Picked::parse("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->tag.empty());
}

// Each text breaks the rules in its own way, among them a repeated key, a fractional or negative
// line, an attribute without a value and a source with a fifth entry. One bad part inside a list
// is enough to lose the whole description.
TEST(PickedTest, RejectsTheWholeDescriptionOnAnyBrokenRule) {
  for (const char* bad : {
           R"({"tag":"a","tag":"b"})",
           R"({"tag":1})",
           R"({"sources":[{"file":"a","line":3.5}]})",
           R"({"sources":[{"file":"a","line":-1}]})",
           R"({"attrs":[["a"]]})",
           R"({"sources":[["a",1,2,true,5]]})",
           R"(["a","","","","","","","",""])",
           "null",
           "{",
       })
    EXPECT_FALSE(Picked::parse(bad)) << bad;
  // A page can describe an element nested without end: refused, not a crash.
  EXPECT_FALSE(Picked::parse(test_support::deep_json()));
}

}  // namespace
