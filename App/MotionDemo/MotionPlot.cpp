/*
 * Renders the motions' joint positions and joint velocities as two stacked line charts, one series
 * per joint that runs through all motions in turn, and saves them as a PNG file. chartOf builds
 * each chart and hands it to a QChartView, which the page widget takes over through its layout.
 * The page is sized and shown before it is grabbed into a pixmap.
 */
#include "App/MotionDemo/MotionPlot.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtGui/QColor>
#include <QtGui/QPen>
#include <QtGui/QPixmap>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <array>

namespace Kestrova {
namespace Demo {
namespace {

/// Ten clearly different colours (Qt's default theme repeats after five, so
/// joints 1 and 6 would look alike).
const std::array<QColor, 10> jointPalette{QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44), QColor(214, 39, 40),
	QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
	QColor(23, 190, 207)};

/// One series per joint over every motion; the motions follow each other in time.
QtCharts::QChartView* chartOf(const std::vector<MotionSummary>& motions, const std::vector<std::string>& jointNames,
	const QString& title, const QString& unit, bool velocities)
{
	auto* chart = new QtCharts::QChart();
	chart->setTitle(title);
	auto* timeAxis = new QtCharts::QValueAxis();
	timeAxis->setTitleText("time (s)");
	auto* valueAxis = new QtCharts::QValueAxis();
	valueAxis->setTitleText(unit);
	chart->addAxis(timeAxis, Qt::AlignBottom);
	chart->addAxis(valueAxis, Qt::AlignLeft);
	// The value and time ranges span every point of every series; first makes the first point set
	// all four bounds.
	double lowest = 0.0;
	double highest = 0.0;
	double earliest = 0.0;
	double latest = 0.0;
	bool first = true;
	for (size_t joint = 0; joint < jointNames.size(); ++joint)
	{
		auto* series = new QtCharts::QLineSeries();
		series->setName(QString::fromStdString(jointNames[joint]));
		// Colours repeat from the eleventh joint on.
		series->setPen(QPen(jointPalette[joint % jointPalette.size()], 1.5));
		for (const auto& motion : motions)
		{
			const auto& trace = motion.trace;
			const auto speeds = trace.jointVelocities();
			// A trace with n positions has n - 1 velocities, so the velocity chart has one point
			// fewer per motion.
			const size_t count = velocities ? speeds.size() : trace.jointPositions.size();
			for (size_t i = 0; i < count; ++i)
			{
				// Velocity i belongs to the step from sample i to i + 1 and is drawn at the later
				// time: with times 0, 0.1 and 0.2 the points lie at 0.1 and 0.2.
				const double time = velocities ? trace.times[i + 1] : trace.times[i];
				const auto& values = velocities ? speeds[i] : trace.jointPositions[i];
				const double value = values(static_cast<Eigen::Index>(joint));
				series->append(time, value);
				lowest = first ? value : std::min(lowest, value);
				highest = first ? value : std::max(highest, value);
				earliest = first ? time : std::min(earliest, time);
				latest = first ? time : std::max(latest, time);
				first = false;
			}
		}
		chart->addSeries(series);
		series->attachAxis(timeAxis);
		series->attachAxis(valueAxis);
	}
	// Padding of 5% of the value span, at least 0.01: values from -1 to 1 give the axis -1.1 to
	// 1.1, while a flat line still gets a range.
	const double margin = std::max(0.05 * (highest - lowest), 0.01);
	valueAxis->setRange(lowest - margin, highest + margin);
	// At least one millisecond wide; with no points at all the axes become 0 to 0.001 and -0.01 to
	// 0.01.
	timeAxis->setRange(earliest, std::max(latest, earliest + 0.001));
	chart->legend()->setAlignment(Qt::AlignRight);
	auto* view = new QtCharts::QChartView(chart);
	view->setRenderHint(QPainter::Antialiasing);
	return view;
}

}  // namespace

bool writeMotionPlot(const std::vector<MotionSummary>& motions, const std::vector<std::string>& jointNames,
	const std::string& path, std::string& error)
{
	QWidget page;
	auto* layout = new QVBoxLayout(&page);
	layout->addWidget(chartOf(motions, jointNames, "Joint positions", "rad", false));
	layout->addWidget(chartOf(motions, jointNames, "Joint velocities", "rad/s", true));
	// Layout sizes are assigned only once the page is resized and shown; grab then draws it at
	// 1400 by 1000.
	page.resize(1400, 1000);
	page.show();
	const QPixmap image = page.grab();
	// A null pixmap or a failed save both become the one error message.
	if (image.isNull() || !image.save(QString::fromStdString(path), "PNG"))
	{
		error = "Could not write the plot to " + path;
		return false;
	}
	return true;
}

}  // namespace Demo
}  // namespace Kestrova
