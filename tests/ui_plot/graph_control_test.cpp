// The plotting control on the offscreen platform: its divisions and labels for a size, panning
// by dragging, the read-out, and graphs drawn in the diagram.
#include "ui/plot/graph_control.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <cmath>

#include "platform/error.h"
#include "plot_fixture.h"

namespace tolvek {
namespace {

// Each test runs with the process-wide offscreen application already made, because SetUp asks the
// plot fixture for it before the test body builds any widget.
class GraphControl : public ::testing::Test {
protected:
  void SetUp() override { test::PlotApplication(); }

  // The width of the control whose diagram area (what the label margins leave) is `area`.
  static int WidthFor(const TGraphControl& control, int area) {
    // The side margin is eight widths of the digit zero plus twice half the font height, halved
    // with integer division. With a hypothetical advance of 7 and height of 15 it is 56 + 14 = 70,
    // so an area of 275 asks for a width of 415.
    QFontMetrics metrics(control.font());
    int side = 8 * metrics.horizontalAdvance(QLatin1Char('0')) + 2 * (metrics.height() / 2);
    return area + 2 * side;
  }
  static void Send(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
    // sendEvent delivers the event synchronously, so the control's handlers and callbacks have run
    // when Send returns and the counters can be checked at once. `button` is the one that changed;
    // `buttons` are those held after the event.
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
};

TEST_F(GraphControl, DivisionsAndLabelsFollowTheSize) {
  TGraphControl control;
  control.show();
  // A 275-pixel area holds five divisions, and the X axis carries one label per division boundary,
  // six in all.
  control.resize(WidthFor(control, 275), 300);
  EXPECT_EQ(control.DivCountX(), 5);
  EXPECT_EQ(control.Geometry().Labels(gaX).size(), 6u);
  EXPECT_EQ(control.Diagram()->width(), 251);
  control.resize(WidthFor(control, 20), 300);
  EXPECT_EQ(control.DivCountX(), 1) << "narrower than a division still holds one";
  // With zero Y2 digits the Y2 labels disappear. The next width is eight zero widths smaller, and
  // five divisions still fit only because the control stops reserving that label column.
  control.SetLabDigits(gaY2, 0);
  control.resize(WidthFor(control, 275) - 8 * QFontMetrics(control.font()).horizontalAdvance(QLatin1Char('0')), 300);
  EXPECT_EQ(control.DivCountX(), 5) << "no Y2 labels free their width";
  EXPECT_TRUE(control.Geometry().Labels(gaY2).empty());
}

TEST_F(GraphControl, LabelsClampToTheIntegerRange) {
  TGraphControl control;
  control.show();
  control.resize(400, 300);
  // Both origins lie beyond the 32-bit integer range, so the label texts are clamped to its
  // largest and smallest values, shown with two decimals.
  control.SetOriginY1(3e9);
  control.SetOriginY2(-3e9);
  for (const auto& label : control.Geometry().Labels(gaY1)) EXPECT_EQ(label.text, "2147483647.00");
  EXPECT_EQ(control.Geometry().Labels(gaY2)[0].text, "-2147483648.00");
}

TEST_F(GraphControl, DraggingMovesTheOriginsAndKeepsTheCursor) {
  TGraphControl control;
  control.show();
  control.resize(400, 300);
  control.SetDivValueX(50);  // 1 per pixel
  control.SetDivValueY1(4);  // 0.1 per pixel
  int xChanges = 0, y1Changes = 0, y2Changes = 0;
  control.OnOrigXChange = [&] { ++xChanges; };
  control.OnOrigY1Change = [&] { ++y1Changes; };
  control.OnOrigY2Change = [&] { ++y2Changes; };
  std::vector<std::pair<double, double>> shown;
  control.OnShowPos1 = [&](double x, double y) { shown.push_back({x, y}); };

  QWidget* diagram = control.Diagram();
  const QPoint start(50, 50), global(500, 400);
  Send(diagram, QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(0.0, 0.0)) << "the origin corner is reported on press";
  Send(diagram, QEvent::MouseMove, start - QPoint(10, 0), global - QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(control.OriginX(), 10) << "10 pixels to the left at 50 units per 50 pixels";
  EXPECT_EQ(xChanges, 1);
  Send(diagram, QEvent::MouseMove, start + QPoint(0, 20), global + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(control.OriginY1(), 2) << "dragged down, the values move up";
  EXPECT_DOUBLE_EQ(control.OriginX(), 10) << "each move counts from where the drag began";
  EXPECT_EQ(y1Changes, 2);
  EXPECT_EQ(y2Changes, 2);
  Send(diagram, QEvent::MouseMove, start, global, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(xChanges, 2) << "an unchanged position moves nothing";
  EXPECT_EQ(control.Geometry().Labels(gaX)[0].text, "10.00");
  Send(diagram, QEvent::MouseButtonRelease, start, global, Qt::LeftButton, Qt::NoButton);

  // Without a button: the values under the mouse.
  shown.clear();
  // The diagram's bottom edge in pixels is the number of divisions times the division height; the
  // read-out point lies 10 pixels above it.
  const int bottom = control.DivCountY() * control.DivHeigth();
  Send(diagram, QEvent::MouseMove, QPoint(30, bottom - 10), global, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(shown.size(), 1u);
  // With the X origin at 10 and 1 unit per pixel, column 30 reads 40. Ten pixels above the bottom
  // at 0.1 per pixel add 1 to the Y1 origin of 2, giving 3.
  EXPECT_DOUBLE_EQ(shown[0].first, 40);
  EXPECT_DOUBLE_EQ(shown[0].second, 3);
  EXPECT_DOUBLE_EQ(control.OriginX(), 10);
}

TEST_F(GraphControl, OnlyFourGraphSlots) {
  TGraphControl control;
  TGraphObject object;
  // Indices 0, 5 and -1 must each throw the index error; reaching ADD_FAILURE means one of them
  // was accepted.
  for (int index : {0, 5, -1}) {
    try {
      control.SetGraphObject(index, &object);
      ADD_FAILURE() << index;
    } catch (const EError& e) {
      EXPECT_STREQ(e.what(), "Index Error");
    }
  }
  control.SetGraphObject(4, &object);
  EXPECT_EQ(control.GraphObject(4), &object);
}

TEST_F(GraphControl, GraphsAreDrawnInTheirColourAndInfoLabelCentred) {
  TGraphControl control;
  control.show();
  control.resize(500, 400);
  control.SetDivValueX(50);
  control.SetDivValueY1(40);  // 1 per pixel both ways
  control.SetInfoLabelText("No data");
  // A horizontal line 30 pixels above the bottom, from x 0 to 200.
  TGraphObject line;
  line.color = QColor(255, 0, 0);
  int next = 0;
  // Resetting the counter here lets every repaint walk the object from its first point again.
  line.OnSetFirst = [&](double) { next = 0; };
  // Points run from x 0 to 200 in steps of 0.001, and y stays within 0.2 of 30, inside one pixel
  // row. The point after index 200000 is reported invalid, which ends the object.
  line.OnGetValue = [&](double& x, double& y, bool& valid) {
    valid = next <= 200000;
    x = next / 1000.0;
    y = 30 + std::sin(next) * 0.2;
    ++next;
  };
  control.SetGraphObject(1, &line);
  // grab paints the diagram into a pixmap, so the callbacks above run during this call.
  QImage image = control.Diagram()->grab().toImage();
  const int bottom = control.DivCountY() * control.DivHeigth();
  // At 1 unit per pixel, column 100 lies on the line and column 300 lies past its end at x 200.
  EXPECT_EQ(image.pixelColor(100, bottom - 30), QColor(255, 0, 0));
  EXPECT_NE(image.pixelColor(300, bottom - 30), QColor(255, 0, 0)) << "the object ended at x 200";
  QLabel* info = control.InfoLabel();
  EXPECT_TRUE(info->isVisibleTo(&control));
  EXPECT_NEAR(info->geometry().center().x(), control.Diagram()->width() / 2, 2);
  line.visible = false;
  image = control.Diagram()->grab().toImage();
  EXPECT_NE(image.pixelColor(100, bottom - 30), QColor(255, 0, 0)) << "an invisible object draws nothing";
}

}  // namespace
}  // namespace tolvek
