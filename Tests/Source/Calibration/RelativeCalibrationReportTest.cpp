/*
 * Checks RelativeCalibrationReport, whose text builds a printable validation report and whose
 * append adds such text to a log file in a given folder. text takes two lists of motions, a
 * minimum motion length, a scale and two 4x4 matrices. Each input isometry is reported as its own
 * block numbered i to i+1, followed by a summary of error statistics and the matrices. The helpers
 * build pure-translation motions and read a whole file back, so outputs can be compared exactly.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Source/Calibration/RelativeCalibrationReport.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// Builds one isometry per translation, in the same order, each with identity rotation.
std::vector<Eigen::Isometry3d> motions(const std::vector<Eigen::Vector3d>& translations)
{
	std::vector<Eigen::Isometry3d> result;
	for (const auto& t : translations)
	{
		Eigen::Isometry3d motion = Eigen::Isometry3d::Identity();
		motion.translation() = t;
		result.push_back(motion);
	}
	return result;
}

// Reads the whole file into one string so its complete content can be compared.
std::string readFile(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Passed as the first matrix in every test, and as the rigid matrix unless a test needs an offset.
const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();

}  // namespace

TEST(RelativeCalibrationReport, ThreeMotionsGiveTheExactText)
{
	// Predictions off by 1, 3 and 2 mm along the motions.
	const auto m1 = motions({{10, 0, 0}, {0, 10, 0}, {0, 0, 10}});
	const auto m2 = motions({{11, 0, 0}, {0, 13, 0}, {0, 0, 12}});
	// The rigid matrix differs from identity only in its translation (0.5, 0, -2), so the
	// per-member absolute difference in the summary shows 0.5 and 2 in that column.
	Eigen::Matrix4d rigid = identity;
	rigid.topRightCorner<3, 1>() = Eigen::Vector3d(0.5, 0, -2);

	const std::string block0 = "---------------------------------------\n"
							   "Motion 0 to 1\n"
							   " --- ts1DeltaMotion=[ 10, 0, 0 ]---\n"
							   " --- predDeltaMotion=[ 11, 0, 0 ]---\n"
							   " --- ts2DeltaMotion=[ 11, 0, 0 ]---\n"
							   " --- |ts1Norm|= 10 ---\n"
							   " --- |predNorm|= 11 ---\n"
							   "--- |ts2Norm|= 11 ---\n"
							   "--- |absError|= 1 mm ---\n"
							   "--- relativeAngle= 10 %\n"
							   "--- angleError= 0 deg ---\n"
							   "---------------------------------------";
	const std::string block1 = "---------------------------------------\n"
							   "Motion 1 to 2\n"
							   " --- ts1DeltaMotion=[ 0, 10, 0 ]---\n"
							   " --- predDeltaMotion=[ 0, 13, 0 ]---\n"
							   " --- ts2DeltaMotion=[ 0, 13, 0 ]---\n"
							   " --- |ts1Norm|= 10 ---\n"
							   " --- |predNorm|= 13 ---\n"
							   "--- |ts2Norm|= 13 ---\n"
							   "--- |absError|= 3 mm ---\n"
							   "--- relativeAngle= 30 %\n"
							   "--- angleError= 0 deg ---\n"
							   "---------------------------------------";
	const std::string block2 = "---------------------------------------\n"
							   "Motion 2 to 3\n"
							   " --- ts1DeltaMotion=[ 0, 0, 10 ]---\n"
							   " --- predDeltaMotion=[ 0, 0, 12 ]---\n"
							   " --- ts2DeltaMotion=[ 0, 0, 12 ]---\n"
							   " --- |ts1Norm|= 10 ---\n"
							   " --- |predNorm|= 12 ---\n"
							   "--- |ts2Norm|= 12 ---\n"
							   "--- |absError|= 2 mm ---\n"
							   "--- relativeAngle= 20 %\n"
							   "--- angleError= 0 deg ---\n"
							   "---------------------------------------";
	// Absolute errors 1, 3 and 2 mm give mean 2, median 2, max 3 and rmse sqrt(14/3) = 2.16025.
	// Relative errors 10, 30 and 20 % give mean and median 20. Per-axis MAE averages each axis
	// over all three motions: 1/3, 3/3 and 2/3.
	const std::string summary = "\n"
								"Validation summary \n"
								"Abs error: mean=2 mm  rmse=2.16025 mm  median=2 mm  max=3 mm\n"
								"Rel error: mean=20 %  median=20 %\n"
								"Dir error: mean=0 deg  median=0 deg\n"
								"Per-axis MAE (|ex|,|ey|,|ez|) mm = 0.333333, 1, 0.666667\n"
								"---------------------------------------\n"
								"Relative Calibration Procutres [Scale]: 1\n"
								"Relative Calibration Procutres [Matrix]: \n"
								"1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
								"Relative Calibration Rigid [Matrix]: \n"
								"  1   0   0 0.5\n  0   1   0   0\n  0   0   1  -2\n  0   0   0   1\n"
								"Scaled Procutres vs Rigid Transformation (per member abs) difference \n"
								"  0   0   0 0.5\n  0   0   0   0\n  0   0   0   2\n  0   0   0   0\n";
	// m1 is printed as ts1, and m2 as both pred and ts2; then come the minimum length, the scale
	// and the two matrices. The whole output must match byte for byte.
	EXPECT_EQ(RelativeCalibrationReport::text(m1, m2, 1e-6, 1.0, identity, rigid), block0 + block1 + block2 + summary);
}

TEST(RelativeCalibrationReport, WithoutKeptMotionsTheSummaryStartsWithAnEmptyLineAndHoldsZeros)
{
	// Both motions have zero length, below the minimum 1e-6, so no block is written and every
	// statistic falls back to 0.
	const auto still = motions({{0, 0, 0}, {0, 0, 0}});
	const std::string text = RelativeCalibrationReport::text(still, still, 1e-6, 1.0, identity, identity);
	// rfind starting at 0 can only match at the very beginning, so this checks that the text
	// starts with the summary.
	EXPECT_EQ(text.rfind("\nValidation summary \n"
						 "Abs error: mean=0 mm  rmse=0 mm  median=0 mm  max=0 mm\n"
						 "Rel error: mean=0 %  median=0 %\n"
						 "Dir error: mean=0 deg  median=0 deg\n"
						 "Per-axis MAE (|ex|,|ey|,|ez|) mm = 0, 0, 0\n",
				  0),
		0u);
}

TEST(RelativeCalibrationReport, StatisticsAndDirectionErrors)
{
	struct Case
	{
		const char* what;
		std::vector<Eigen::Vector3d> t1, t2;
		double minimum;
		std::vector<std::string> fragments;
	};
	// Errors 1 to 4 sorted put 3 at index 2, so the median is 3, not 2.5. With minimum 0 a
	// zero-length motion is kept and gives a finite 1e+11 % but a nan angle. The minimum is
	// inclusive: length 10 with minimum 10 stays. A skipped motion keeps its index, so the
	// remaining one is still named 1 to 2.
	const std::vector<Case> cases = {
		{"four errors: the median is the upper middle value", {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 0}},
			{{11, 0, 0}, {0, 12, 0}, {0, 0, 13}, {14, 0, 0}}, 1e-6, {"Abs error: mean=2.5 mm", "median=3 mm", "max=4 mm"}},
		{"a prediction against the motion", {{10, 0, 0}}, {{-10, 0, 0}}, 1e-6, {"--- angleError= 180 deg ---"}},
		{"a zero-length motion kept with minimum 0", {{0, 0, 0}}, {{1, 0, 0}}, 0.0,
			{"--- relativeAngle= 1e+11 %", "nan deg ---", "Motion 0 to 1"}},
		{"a motion exactly as long as the minimum stays in the report", {{10, 0, 0}}, {{10, 0, 0}}, 10.0, {"Motion 0 to 1"}},
		{"a motion shorter than the minimum leaves a gap in the numbering", {{1, 0, 0}, {10, 0, 0}}, {{1, 0, 0}, {10, 0, 0}}, 5.0,
			{"Motion 1 to 2"}},
	};
	for (const Case& c : cases)
	{
		const std::string text =
			RelativeCalibrationReport::text(motions(c.t1), motions(c.t2), c.minimum, 1.0, identity, identity);
		for (const std::string& fragment : c.fragments)
			EXPECT_NE(text.find(fragment), std::string::npos) << c.what << ": no \"" << fragment << "\" in\n" << text;
	}
	// The gap case again: the skipped first motion must leave no block named 0 to 1.
	const std::string gap = RelativeCalibrationReport::text(
		motions({{1, 0, 0}, {10, 0, 0}}), motions({{1, 0, 0}, {10, 0, 0}}), 5.0, 1.0, identity, identity);
	EXPECT_EQ(gap.find("Motion 0 to 1"), std::string::npos);
}

TEST(RelativeCalibrationReport, AppendsOneReportPerCallAndRefusesFoldersItCannotUse)
{
	Testing::TemporaryDirectory folder;
	const std::string dir = folder.path().toString();
	std::string error;
	// The log has a fixed name, and each call appends, so two calls leave both texts in call
	// order.
	ASSERT_TRUE(RelativeCalibrationReport::append(dir, "first\n", error)) << error;
	// A folder ending in a slash names the same file.
	ASSERT_TRUE(RelativeCalibrationReport::append(dir + "/", "second\n", error)) << error;
	EXPECT_EQ(readFile(dir + "/relative_calibration_validation_log.txt"), "first\nsecond\n");

	// Empty, root-only and nonexistent folders are each refused, and the error names
	// outputFilePath.
	for (const std::string& refused : {std::string(), std::string("/"), std::string("//"), dir + "/missing"})
	{
		EXPECT_FALSE(RelativeCalibrationReport::append(refused, "x", error)) << refused;
		EXPECT_NE(error.find("outputFilePath"), std::string::npos) << error;
	}
	// A refused root folder must not have left the text in a log at the file system root.
	EXPECT_FALSE(std::filesystem::exists("/relative_calibration_validation_log.txt") &&
		readFile("/relative_calibration_validation_log.txt") == "x");
}
