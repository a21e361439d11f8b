// The photo controller's rules that need no scene: the reference fix, the time stamps of titles
// and photos, and the imported photo's plane scale. (Its behaviour in the main scene is in the
// scenario scripts of tests/scenarios/app/photo.)

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/photo/scene_manager_manipulation_photo.hpp"

namespace dolvik::app {
namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(PhotoRules, EveryDOWithAStrokeBecomesDO) {
  EXPECT_EQ(fixReference("DØ 45"), "DO 45");
  EXPECT_EQ(fixReference("DØDØ DØ"), "DODO DO");
  EXPECT_EQ(fixReference("Dolvik Bjørn 8"), "Dolvik Bjørn 8");  // a lone "ø" stays
  EXPECT_EQ(fixReference("dØ"), "dØ");
  EXPECT_EQ(fixReference(""), "");
}

// The 12-hour clock without an AM/PM mark: noon and midnight are both 12, and two captures
// twelve hours apart share their time stamp.
TEST(PhotoRules, TitleTimeStampsUseTheTwelveHourClock) {
  struct Case {
    std::tm time;
    const char* stamp;
  };
  const Case cases[] = {
      {at(2026, 3, 5, 15, 4, 9), "26-03-05-03-04-09"},     {at(2026, 3, 5, 3, 4, 9), "26-03-05-03-04-09"},
      {at(2026, 3, 5, 0, 0, 0), "26-03-05-12-00-00"},      {at(2026, 3, 5, 12, 30, 0), "26-03-05-12-30-00"},
      {at(2031, 12, 31, 23, 59, 59), "31-12-31-11-59-59"}, {at(2000, 1, 1, 1, 2, 3), "00-01-01-01-02-03"},
  };
  for (const Case& c : cases) EXPECT_EQ(photoTimeStamp(c.time), c.stamp);
  EXPECT_EQ(photoDate(at(2026, 3, 5, 15, 0, 0)), "05/03/2026");
  EXPECT_EQ(photoDate(at(2031, 12, 31, 0, 0, 0)), "31/12/2031");
}

TEST(PhotoRules, TheLongerSideOfAnImportedPhotoLiesAlongX) {
  struct Case {
    float w, h, scale, x, z;
  };
  const Case cases[] = {{4000, 3000, 0.01f, 40, 30},
                        {3000, 4000, 0.01f, 40, 30},
                        {1000, 1000, 0.01f, 10, 10},
                        {4000, 3000, 0.005f, 20, 15},
                        {1, 2, 0.01f, 0.02f, 0.01f}};
  for (const Case& c : cases) {
    const PlaneScale s = planeScaleFor(c.w, c.h, c.scale);
    EXPECT_FLOAT_EQ(s.x, c.x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.z, c.z) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace dolvik::app
