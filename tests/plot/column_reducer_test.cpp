// The per-column thinning of polylines: what it keeps, and that it draws the same pixels.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "plot/column_reducer.h"

namespace tolvek {
namespace {

std::vector<TPLPoint> Reduce(const std::vector<TPLPoint>& in) {
  std::vector<TPLPoint> out;
  // The reducer appends its kept points to out. Finish ends the run still open, and every case,
  // even a single point, is compared after it.
  TColumnReducer reducer(out);
  for (auto p : in) reducer.Add(p.x, p.y);
  reducer.Finish();
  return out;
}

TEST(PlotColumnReducer, KeepsFirstExtremesAndLastOfEachColumn) {
  struct Case {
    const char* what;
    std::vector<TPLPoint> in, out;
  } cases[] = {
      {"nothing", {}, {}},
      {"one point", {{3, 4}}, {{3, 4}}},
      {"one point per column is kept as it is", {{0, 5}, {1, 7}, {2, 1}}, {{0, 5}, {1, 7}, {2, 1}}},
      {"low before high", {{0, 5}, {0, 1}, {0, 3}, {0, 9}, {0, 6}}, {{0, 5}, {0, 1}, {0, 9}, {0, 6}}},
      {"high before low", {{0, 5}, {0, 9}, {0, 3}, {0, 1}, {0, 6}}, {{0, 5}, {0, 9}, {0, 1}, {0, 6}}},
      {"first is the low, last the high", {{0, 1}, {0, 4}, {0, 2}, {0, 9}}, {{0, 1}, {0, 9}}},
      {"repeated point", {{2, 2}, {2, 2}, {2, 2}}, {{2, 2}}},
      {"a column met again later is a new run", {{0, 0}, {0, 8}, {1, 4}, {0, 3}, {0, 5}},
       {{0, 0}, {0, 8}, {1, 4}, {0, 3}, {0, 5}}},
      {"columns in a row", {{0, 0}, {0, 9}, {0, 4}, {1, 4}, {1, -2}, {1, 0}},
       {{0, 0}, {0, 9}, {0, 4}, {1, 4}, {1, -2}, {1, 0}}},
  };
  // The kept points are a column's first point, its low and its high in the order they came, and
  // its last point. A point that plays several of these roles appears once: with first = low and
  // last = high only two points remain.
  for (const auto& c : cases) EXPECT_EQ(Reduce(c.in), c.out) << c.what;
}

// The pixels a thin line rasteriser sets for a polyline.
std::set<std::pair<int, int>> Pixels(const std::vector<TPLPoint>& line) {
  std::set<std::pair<int, int>> pixels;
  for (size_t i = 0; i < line.size(); ++i) {
    // The last point is paired with itself, so a lone point still sets its pixel.
    TPLPoint a = line[i], b = i + 1 < line.size() ? line[i + 1] : line[i];
    // This is the integer error form of line stepping: dx is positive, dy negative, and err
    // decides whether x, y or both step.
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1, err = dx + dy;
    for (;;) {
      pixels.insert({a.x, a.y});
      if (a == b) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, a.x += sx;
      if (e2 <= dx) err += dx, a.y += sy;
    }
  }
  return pixels;
}

TEST(PlotColumnReducer, DrawsTheSamePixelsAsTheFullLine) {
  std::mt19937 random(7);
  for (int run = 0; run < 50; ++run) {
    std::vector<TPLPoint> line;
    double x = 0;
    int y = 100;
    // The point count grows with each run. When run % 3 == 0, x advances up to 2 per point, so
    // columns are sparse. Otherwise it advances up to 0.1, so many points share a column.
    int n = 200 + run * 40;
    for (int i = 0; i < n; ++i) {
      x += std::uniform_real_distribution<double>(0, run % 3 == 0 ? 2.0 : 0.1)(random);
      y += std::uniform_int_distribution<int>(-7, 7)(random);
      line.push_back({static_cast<int>(x), y});
    }
    auto reduced = Reduce(line);
    // At most four points are kept per column, and the columns run from 0 to x, so there are x + 1
    // of them.
    EXPECT_LE(reduced.size(), 4 * (static_cast<size_t>(x) + 1)) << run;
    EXPECT_EQ(Pixels(reduced), Pixels(line)) << run;
  }
}

}  // namespace
}  // namespace tolvek
