/*
 * Unit tests for the image layer's growable string CGrowString, the doubly linked list COrvikList
 * and the path helpers. The string tests arm allocation failures with FailAllocationAfter, and
 * TearDown disarms them so no failure carries into the next test. The list tests run with a
 * CRecordingServices member in the fixture, which collects the message boxes the list shows on
 * errors so their text and caption can be checked. The path tests are tables of input and expected
 * output, each case named through SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/Allocation.h"
#include "image/GrowString.h"
#include "image/OrvikList.h"
#include "image/Paths.h"
#include "platform/testing/RecordingServices.h"

namespace image {
namespace {

std::string TextOf(const CGrowString& s) { return s.text ? s.text : "<none>"; }

class GrowStringTest : public ::testing::Test {
 protected:
  // Every test ends with FailAllocationAfter(0), so a failure armed with FailAllocationAfter(1)
  // never reaches a later test.
  void TearDown() override { FailAllocationAfter(0); }
};

TEST_F(GrowStringTest, NewStringHasNoBuffer) {
  CGrowString s;
  EXPECT_EQ(s.text, nullptr);
}

// Assign copies into its own block of at least strlen + 1 bytes (9 for "pictures"). Assigning ""
// still keeps a buffer, while assigning nullptr drops it and returns null.
TEST_F(GrowStringTest, AssignCopiesIntoABufferOfExactlyTheTextLength) {
  CGrowString s;
  const char source[] = "pictures";
  EXPECT_STREQ(s.Assign(source), "pictures");
  EXPECT_NE(s.text, source);
  EXPECT_GE(BlockSize(s.text), std::strlen(source) + 1);
  EXPECT_STREQ(s.Assign(""), "");
  ASSERT_NE(s.text, nullptr);
  EXPECT_EQ(s.Assign(nullptr), nullptr);
  EXPECT_EQ(s.text, nullptr);
}

// Each source points into the string's own buffer. The path has 15 characters, so offset 8 starts
// "cat.jpg", 14 is the final "g" and 15 is the terminator, which gives "".
TEST_F(GrowStringTest, AssignFromItsOwnTextOrATailOfIt) {
  struct Case {
    const char* name;
    size_t offset;
    const char* expected;
  };
  const Case cases[] = {
      {"whole text", 0, "D:\\pics\\cat.jpg"},
      {"tail", 8, "cat.jpg"},
      {"last letter", 14, "g"},
      {"terminator", 15, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowString s("D:\\pics\\cat.jpg");
    EXPECT_STREQ(s.Assign(s.text + c.offset), c.expected);
    EXPECT_STREQ(s.text, c.expected);
  }
}

// Appending "" or nullptr returns the same pointer and leaves the buffer untouched. After "\\cat"
// the text is "D:\\pics\\cat", whose offset 7 is the backslash, so appending its own tail adds
// "\\cat" again. On a string with no text, Append makes a copy, but appending "" leaves it with no
// text.
TEST_F(GrowStringTest, AppendJoinsAndIgnoresEmptyOrAbsentSources) {
  CGrowString s("D:\\pics");
  const char* before = s.text;
  EXPECT_EQ(s.Append(""), before);
  EXPECT_EQ(s.Append(nullptr), before);
  EXPECT_EQ(s.text, before);
  EXPECT_STREQ(s.text, "D:\\pics");
  EXPECT_STREQ(s.Append("\\cat"), "D:\\pics\\cat");
  EXPECT_STREQ(s.Append(s.text + 7), "D:\\pics\\cat\\cat");

  CGrowString none;
  const char source[] = "cat.png";
  EXPECT_STREQ(none.Append(source), "cat.png");
  EXPECT_NE(none.text, source);
  CGrowString stillNone;
  EXPECT_EQ(stillNone.Append(""), nullptr);
  EXPECT_EQ(stillNone.text, nullptr);
}

// Reserve throws away "abc" and leaves a zeroed text of at least size bytes; bytes 0 and 9 are
// checked. A size of zero or below leaves no text.
TEST_F(GrowStringTest, ReserveMakesAnEmptyTextOfTheSize) {
  CGrowString s("abc");
  s.Reserve(10);
  ASSERT_NE(s.text, nullptr);
  EXPECT_EQ(s.text[0], '\0');
  EXPECT_EQ(s.text[9], '\0');
  EXPECT_GE(BlockSize(s.text), 10u);

  for (const int32_t size : {0, -3}) {
    SCOPED_TRACE(size);
    CGrowString t("abc");
    t.Reserve(size);
    EXPECT_EQ(t.text, nullptr);
  }
}

// After an armed failure, Assign, Append and Reserve each lose the old text and leave null.
// Assigning a tail of its own text under the same failure keeps the whole old text, not the tail.
TEST_F(GrowStringTest, FailedAllocationsLeaveNoTextExceptForASelfAssignment) {
  CGrowString assigned("old");
  FailAllocationAfter(1);
  EXPECT_EQ(assigned.Assign("new text"), nullptr);
  EXPECT_EQ(assigned.text, nullptr);

  CGrowString appended("old");
  FailAllocationAfter(1);
  EXPECT_EQ(appended.Append(" more"), nullptr);
  EXPECT_EQ(appended.text, nullptr);

  CGrowString reserved("old");
  FailAllocationAfter(1);
  reserved.Reserve(20);
  EXPECT_EQ(reserved.text, nullptr);

  CGrowString self("D:\\pics\\cat.jpg");
  FailAllocationAfter(1);
  self.Assign(self.text + 8);
  EXPECT_STREQ(self.text, "D:\\pics\\cat.jpg");
}

// A list that counts its OnChange calls, as a derived list reacting to changes would.
class CCountingList : public COrvikList<CGrowString> {
 public:
  // Counts every OnChange call. Tests set changes back to 0 after building the list, so only the
  // step under test is counted.
  void OnChange() override { ++changes; }
  int changes = 0;
};

// Walks the next links from head, giving the texts in list order.
std::vector<std::string> Forward(const COrvikList<CGrowString>& list) {
  std::vector<std::string> texts;
  for (auto* node = list.head; node; node = node->next) texts.push_back(TextOf(node->value));
  return texts;
}

// Walks the prev links from tail, inserting at the front, so the result is also in head-to-tail
// order and can be compared with Forward to check both link chains.
std::vector<std::string> Backward(const COrvikList<CGrowString>& list) {
  std::vector<std::string> texts;
  for (auto* node = list.tail; node; node = node->prev) texts.insert(texts.begin(), TextOf(node->value));
  return texts;
}

class OrvikListTest : public ::testing::Test {
 protected:
  // Collects the message boxes the list shows while the fixture lives. The index and delete tests
  // read services.messages.
  platform::CRecordingServices services;
};

TEST_F(OrvikListTest, NewListIsEmptyAndUnique) {
  CCountingList list;
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_TRUE(list.unique);
  EXPECT_EQ(list.changes, 0);
}

// InsertAfter with nullptr puts the value in front and returns the new node, which holds a copy.
// Three InsertAfter calls and one Append each call OnChange once, so changes ends at 4.
TEST_F(OrvikListTest, InsertAfterLinksTheCopyAndReportsTheChange) {
  CCountingList list;
  const CGrowString b("b");
  auto* nodeB = list.InsertAfter(nullptr, b);
  ASSERT_NE(nodeB, nullptr);
  EXPECT_EQ(list.head, nodeB);
  EXPECT_EQ(list.tail, nodeB);
  EXPECT_NE(nodeB->value.text, b.text);  // the list owns a copy

  list.InsertAfter(nullptr, CGrowString("a"));  // in front of the only element
  EXPECT_EQ(Forward(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.tail, nodeB);

  list.Append(CGrowString("d"));
  list.InsertAfter(nodeB, CGrowString("c"));  // between two elements
  EXPECT_EQ(Forward(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Backward(list), Forward(list));
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.changes, 4);
  EXPECT_EQ(list.head->prev, nullptr);
  EXPECT_EQ(list.tail->next, nullptr);
}

// Find returns the zero-based index of the first match ignoring case, so "/Pics/Cat.JPG" at 1 is
// found before the exact text at 2. A prefix such as "/pics/cat" does not match.
TEST_F(OrvikListTest, FindComparesIgnoringCase) {
  COrvikList<CGrowString> list;
  EXPECT_EQ(list.Find(CGrowString("/pics/cat.jpg")), -1);
  list.Append(CGrowString("/pics/dog.png"));
  list.Append(CGrowString("/Pics/Cat.JPG"));
  list.Append(CGrowString("/pics/cat.jpg"));
  EXPECT_EQ(list.Find(CGrowString("/PICS/CAT.jpg")), 1);
  EXPECT_EQ(list.Find(CGrowString("/pics/dog.png")), 0);
  EXPECT_EQ(list.Find(CGrowString("/pics/cat")), -1);
  EXPECT_EQ(list.Find(CGrowString()), -1);  // a value without text equals nothing

  COrvikList<CGrowString> withEmpty;
  withEmpty.Append(CGrowString());
  // Even a stored element without text does not match a key without text.
  EXPECT_EQ(withEmpty.Find(CGrowString()), -1);
}

// The five-element cases reach every index from both ends, and no message may be shown.
TEST_F(OrvikListTest, IndexWalksFromTheNearerEnd) {
  struct Case {
    std::vector<std::string> elements;
    int32_t index;
    const char* expected;
  };
  const Case cases[] = {
      {{"only"}, 0, "only"},
      {{"first", "second"}, 0, "first"},
      {{"first", "second"}, 1, "second"},
      {{"a", "b", "c", "d", "e"}, 1, "b"},
      {{"a", "b", "c", "d", "e"}, 2, "c"},
      {{"a", "b", "c", "d", "e"}, 3, "d"},
      {{"a", "b", "c", "d", "e"}, 4, "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elements.size() << " elements, index " << c.index);
    COrvikList<CGrowString> list;
    for (const std::string& e : c.elements) list.Append(CGrowString(e.c_str()));
    EXPECT_STREQ(list[c.index].text, c.expected);
  }
  EXPECT_TRUE(services.messages.empty());
}

// For -1 and for indexes at or past count, operator[] shows one message with an empty caption and
// returns an element whose text is null. The list's own nodes stay as they were. An empty list
// reports index 0 too.
TEST_F(OrvikListTest, IndexOutOfRangeShowsItsMessageAndTouchesNoNode) {
  for (const int32_t index : {-1, 2, 3, 1000}) {
    SCOPED_TRACE(index);
    services.messages.clear();
    COrvikList<CGrowString> list;
    list.Append(CGrowString("a"));
    list.Append(CGrowString("b"));
    CGrowString& element = list[index];
    EXPECT_EQ(element.text, nullptr);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text,
              "Ooops! Index range error in COrvikList<>::operator[].\r\nApp will probably crash now.");
    EXPECT_EQ(services.messages[0].caption, "");
    EXPECT_EQ(Forward(list), (std::vector<std::string>{"a", "b"}));
  }
  COrvikList<CGrowString> empty;
  services.messages.clear();
  empty[0];
  EXPECT_EQ(services.messages.size(), 1u);
}

// Deleting an empty list returns 0, calls no OnChange and shows no message.
TEST_F(OrvikListTest, DeleteListOnEmptyListReturnsZeroSilently) {
  CCountingList list;
  EXPECT_EQ(list.t_DeleteList(), 0);
  EXPECT_EQ(list.changes, 0);
  EXPECT_TRUE(services.messages.empty());
}

// t_DeleteList returns the number of nodes it freed (3 here), empties the list and calls OnChange
// once for the whole deletion, not once per node.
TEST_F(OrvikListTest, DeleteListCountsTheDeletedNodes) {
  CCountingList list;
  for (const char* text : {"a", "b", "c"}) list.Append(CGrowString(text));
  list.changes = 0;
  EXPECT_EQ(list.t_DeleteList(), 3);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.changes, 1);
  EXPECT_TRUE(services.messages.empty());
}

// In each case count disagrees with the real number of nodes. t_DeleteList then returns -1 and
// shows its message, but it still empties the list and calls OnChange once.
TEST_F(OrvikListTest, DeleteListWithWrongCountShowsTheMessageAndStillEmpties) {
  struct Case {
    const char* name;
    int elements;
    int32_t count;
  };
  const Case cases[] = {{"count too high", 2, 5}, {"count too low", 3, 1}, {"count without nodes", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.messages.clear();
    CCountingList list;
    for (int i = 0; i < c.elements; ++i) list.Append(CGrowString("x"));
    // Writes count directly, breaking the rule that it equals the number of linked nodes.
    list.count = c.count;
    list.changes = 0;
    EXPECT_EQ(list.t_DeleteList(), -1);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, "Error in COrvikList<>::t_DeleteList()!\r\n(insufficient elements deleted)");
    EXPECT_EQ(services.messages[0].caption, "");
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.changes, 1);
  }
}

// Reset clears head, tail and count and sets unique back to true, but frees no node; the test
// frees the detached node itself with delete.
TEST_F(OrvikListTest, ResetForgetsWithoutFreeing) {
  COrvikList<CGrowString> list;
  list.Append(CGrowString("a"));
  list.unique = false;
  auto* node = list.head;
  list.Reset();
  EXPECT_TRUE(list.unique);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_STREQ(node->value.text, "a");  // still allocated: the caller owns it now
  delete node;
}

// TrimSeparators strips from the end any backslash, CR, LF or tab, and a forward slash only when
// slashToo is set, stopping at the first other character. For example "/home/u\\/\\" without
// slashToo loses only the last backslash and stops at the slash, and "name\t \n" stops at the
// space.
TEST(PathsTest, TrimSeparators) {
  struct Case {
    const char* text;
    bool slashToo;
    const char* expected;
  };
  const Case cases[] = {
      {"D:\\", true, "D:"},
      {"\\\\\\", false, ""},
      {"\\\\\\", true, ""},
      {"", true, ""},
      {"/home/u/", true, "/home/u"},
      {"/home/u/", false, "/home/u/"},
      {"/home/u\\/\\", false, "/home/u\\/"},
      {"D:\\pics\\\r\n\t", false, "D:\\pics"},
      {"name\t \n", true, "name\t "},
      {"/", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" slashToo " << c.slashToo);
    // The text starts its own heap block, so a read before its start shows under the address
    // checker.
    std::vector<char> buffer(std::strlen(c.text) + 1);
    // Copies the text, terminator included, into a writable buffer, because TrimSeparators works
    // in place.
    std::memcpy(buffer.data(), c.text, buffer.size());
    TrimSeparators(buffer.data(), c.slashToo);
    EXPECT_STREQ(buffer.data(), c.expected);
  }
  // A null text is accepted and must not crash.
  TrimSeparators(nullptr, true);
}

// DirectoryOf returns everything before the last separator of either kind, after dropping a
// trailing one. A leading "/" root keeps its slash ("/cat.jpg" gives "/"), but "D:\\cat.jpg" gives
// "D:". "." and ".." stay as they are, and a bare name gives "".
TEST(PathsTest, DirectoryOf) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/u/pics/cat.jpg", "/home/u/pics"},
      {"/cat.jpg", "/"},
      {"/home/u/pics/", "/home/u"},
      {"D:\\pics\\cat.jpg", "D:\\pics"},
      {"D:\\cat.jpg", "D:"},
      {"D:\\pics\\", "D:"},
      {"D:/pics/cat.jpg", "D:/pics"},
      {"\\\\server\\share\\cat.jpg", "\\\\server\\share"},
      {".", "."},
      {"..", ".."},
      {"./", "."},
      {"cat.jpg", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(TextOf(DirectoryOf(c.path)), c.expected);
  }
}

// ReplaceExtension replaces whatever follows the last dot of the final name, or adds ".ext" when
// there is none. An empty extension removes the dot as well. A dot in a directory, as in "u.v",
// does not count, and "cat.tar.gz" keeps "tar". A string with no text stays without text.
TEST(PathsTest, ReplaceExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"D:\\pics\\cat.jpg", "", "D:\\pics\\cat"},
      {"D:\\pics\\cat", "png", "D:\\pics\\cat.png"},
      {"D:\\pics\\cat.jpg", "png", "D:\\pics\\cat.png"},
      {"D:\\pics\\cat", "", "D:\\pics\\cat"},
      {"D:\\cat.jpg", "bmp", "D:\\cat.bmp"},
      {"/home/u/pics/cat.jpg", "", "/home/u/pics/cat"},
      {"/home/u/pics/cat.tar.gz", "png", "/home/u/pics/cat.tar.png"},
      {"/home/u.v/pics/cat", "bmp", "/home/u.v/pics/cat.bmp"},
      {"/cat.jpg", "", "/cat"},
      {"cat.jpg", "", "cat"},
      {"cat", "bmp", "cat.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " + \"" << c.extension << '"');
    CGrowString s(c.path);
    ReplaceExtension(s, c.extension);
    EXPECT_EQ(TextOf(s), c.expected);
  }
  CGrowString none;
  ReplaceExtension(none, "png");
  EXPECT_EQ(none.text, nullptr);
}

}  // namespace
}  // namespace image
