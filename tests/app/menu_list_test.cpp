// The lists behind the window and view menus: numbering, the blank prefix past the last
// number character, sorted insertion, and choosing an entry after the list changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_list.h"
#include "devices/view_host.h"

namespace tolvek {
namespace {

class TNamedWindow : public TListedWindow {
public:
  explicit TNamedWindow(std::string caption) : caption_(std::move(caption)) {}
  std::string Caption() const override { return caption_; }
  void Show() override { ++Shown; }
  int Shown = 0;

private:
  std::string caption_;
};

TEST(MenuList, NumbersThirtyFiveEntriesAndIndentsTheRest) {
  TMenuList list(true, false);
  std::vector<std::unique_ptr<TNamedWindow>> windows;
  for (int i = 0; i < 38; ++i) {
    windows.push_back(std::make_unique<TNamedWindow>("W" + std::to_string(i)));
    list.Add(windows.back()->Caption(), windows.back().get());
  }
  const struct {
    int index;
    const char* caption;
  } cases[] = {{0, "&1 W0"}, {8, "&9 W8"}, {9, "&A W9"}, {34, "&Z W34"}, {35, "  W35"}, {37, "  W37"}};
  for (const auto& c : cases) EXPECT_EQ(list.MenuCaption(c.index), c.caption) << c.index;
}

TEST(MenuList, SortedListsInsertByCaptionAndPlainListsAppend) {
  TNamedWindow b("Beta"), a("Alpha"), c("Gamma"), a2("Alpha");
  TMenuList sorted(true, true), plain(false, false);
  for (TNamedWindow* w : {&b, &a, &c, &a2}) {
    sorted.Add(w->Caption(), w);
    plain.Add(w->Caption(), w);
  }
  // Equal captions keep the order they came in.
  ASSERT_EQ(sorted.Count(), 4);
  EXPECT_EQ(sorted.Item(0).Window, &a);
  EXPECT_EQ(sorted.Item(1).Window, &a2);
  EXPECT_EQ(sorted.MenuCaption(3), "&4 Gamma");
  EXPECT_EQ(plain.Item(0).Window, &b);
  EXPECT_EQ(plain.MenuCaption(1), "Alpha");

  // Numbers follow positions: removing an entry renumbers the ones after it.
  int told = 0;
  sorted.AddListener(&told, [&](TMenuList&) { ++told; });
  EXPECT_TRUE(sorted.Remove(&a));
  EXPECT_FALSE(sorted.Remove(&a));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(sorted.MenuCaption(0), "&1 Alpha");
  sorted.Choose(2);
  EXPECT_EQ(c.Shown, 1);
}

}  // namespace
}  // namespace tolvek
