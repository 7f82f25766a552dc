// The user guide's table of menus and their shortcuts against the program's own menu: every
// entry the program has is in the guide, with every key that runs it, and the key the menu
// shows first comes first.

#include <QKeySequence>
#include <algorithm>
#include <QString>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/Resources.h"

namespace viewertest {
namespace {

std::string Guide() {
  std::ifstream in(MESHMORPH_GUIDE);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text of a piece of the guide without its tags, its entities read and its spaces joined.
std::string Plain(const std::string& html) {
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
           {"&rarr;", "\u2192"}, {"&hellip;", "\u2026"}, {"&minus;", "-"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    text = Replaced(text, entity, character);
  }
  text = std::regex_replace(text, std::regex("\\s+"), " ");
  const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A key as Qt writes it, so that "ctrl+o" and "Ctrl+O" are one key.
std::string Key(const std::string& text) {
  const QKeySequence sequence(QString::fromStdString(text));
  return sequence.isEmpty() ? text : sequence.toString(QKeySequence::PortableText).toStdString();
}

struct GuideRow {
  std::vector<std::string> keys;  // in the order written
  std::string keysText;           // the cell as read
};

// The rows of the guide's menu table by their entry ("File → Load").
std::map<std::string, GuideRow> GuideMenuRows() {
  const std::string guide = Guide();
  const size_t begin = guide.find("<table id=\"menu-keys\">");
  const size_t end = guide.find("</table>", begin);
  std::map<std::string, GuideRow> rows;
  if (begin == std::string::npos || end == std::string::npos) return rows;
  const std::string table = guide.substr(begin, end - begin);
  const std::regex row("<tr><td>([\\s\\S]*?)</td><td>([\\s\\S]*?)</td>");
  const std::regex combination("((?:<kbd>[^<]*</kbd>\\+)*<kbd>[^<]*</kbd>)");
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
    GuideRow found;
    const std::string keys = (*r)[2].str();
    found.keysText = Plain(keys);
    for (auto k = std::sregex_iterator(keys.begin(), keys.end(), combination); k != std::sregex_iterator(); ++k) {
      found.keys.push_back(Key(Replaced(Plain((*k)[1].str()), " ", "")));
    }
    rows[Plain((*r)[1].str())] = found;
  }
  return rows;
}

std::string WithoutMnemonics(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

TEST(Guide, TheMenuTableNamesEveryEntryWithTheKeysThatRunIt) {
  const std::map<std::string, GuideRow> rows = GuideMenuRows();
  ASSERT_GE(rows.size(), 10u) << "the guide's table of menus (id menu-keys) was not found in " << MESHMORPH_GUIDE;
  int entries = 0;
  for (const platform::MenuPopup& popup : viewer::FindDialogTemplate(viewer::IDD_MAIN_WINDOW).menu) {
    for (const platform::MenuItem& item : popup.items) {
      if (item.command == 0) continue;
      const size_t tab = item.text.find('\t');
      const std::string entry = WithoutMnemonics(popup.text) + " \u2192 " + WithoutMnemonics(item.text.substr(0, tab));
      SCOPED_TRACE(entry);
      ++entries;
      const auto row = rows.find(entry);
      ASSERT_NE(row, rows.end()) << "the guide has no row for this entry";
      std::vector<std::string> keys;
      if (tab != std::string::npos) {
        std::stringstream list(item.text.substr(tab + 1));
        for (std::string key; std::getline(list, key, '|');) {
          // A key held down is said so.
          if (key.rfind("Hold ", 0) == 0) {
            EXPECT_NE(row->second.keysText.find("hold"), std::string::npos) << row->second.keysText;
            key.erase(0, 5);
          }
          keys.push_back(Key(key));
        }
      }
      // The key that runs the entry while the picture has the focus, which the menu shows too.
      if (!item.viewKey.empty()) keys.push_back(Key(item.viewKey));
      for (const std::string& key : keys) {
        EXPECT_NE(std::find(row->second.keys.begin(), row->second.keys.end(), key), row->second.keys.end())
            << "the guide does not give " << key << " for it: " << row->second.keysText;
      }
      if (keys.empty()) {
        EXPECT_TRUE(row->second.keys.empty()) << "the guide gives a key the menu has not: " << row->second.keysText;
      } else {
        ASSERT_FALSE(row->second.keys.empty());
        EXPECT_EQ(row->second.keys.front(), keys.front()) << "the menu shows this key first";
      }
    }
  }
  EXPECT_GE(entries, 15);
}

}  // namespace
}  // namespace viewertest
