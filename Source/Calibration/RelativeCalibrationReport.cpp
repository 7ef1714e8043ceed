/*
 * Builds and stores the validation text of a relative calibration. text predicts each usable
 * sequence-1 motion translation from its sequence-2 counterpart as s·R·t2, with R the Procrustes
 * rotation block. It collects absolute, relative and direction errors, then ends with summary
 * statistics and both transforms. append writes that text to a fixed file name inside the given
 * folder.
 */
#include "Source/Calibration/RelativeCalibrationReport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Kestrova {
namespace Robotics {
namespace {

constexpr double pi = 3.141592653589793;
/// Relative errors divide by at least this length.
constexpr double smallestLength = 1e-9;
// Separator of 39 dashes that frames each motion block and the summary.
const std::string rule(39, '-');

// An empty list gives 0, so a report with no usable motion prints zeros.
double mean(const std::vector<double>& values)
{
	if (values.empty())
		return 0.0;
	double sum = 0.0;
	for (double v : values)
		sum += v;
	return sum / static_cast<double>(values.size());
}

/// The value at position m/2 of the sorted list: the upper middle for even m, never an average.
double median(std::vector<double> values)
{
	if (values.empty())
		return 0.0;
	// Works on a copy, so the caller's order is kept; e.g. [1,3,5,7] gives 5 and [1,3,5] gives 3.
	const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
	std::nth_element(values.begin(), middle, values.end());
	return *middle;
}

}  // namespace

std::string RelativeCalibrationReport::text(const std::vector<Eigen::Isometry3d>& motions1,
	const std::vector<Eigen::Isometry3d>& motions2, double minimumTranslation, double procrustesScale,
	const Eigen::Matrix4d& procrustesTransform, const Eigen::Matrix4d& rigidTransform)
{
	const Eigen::Matrix3d r = procrustesTransform.topLeftCorner<3, 3>();
	const double s = procrustesScale;
	std::vector<double> absErrors, relErrors, angleErrors;
	Eigen::Vector3d axisErrorSum = Eigen::Vector3d::Zero();
	std::ostringstream out;
	for (size_t i = 0; i < motions1.size() && i < motions2.size(); ++i)
	{
		const Eigen::Vector3d t1 = motions1[i].translation();
		const Eigen::Vector3d t2 = motions2[i].translation();
		const double norm1 = t1.norm();
		const double norm2 = t2.norm();
		// Keeps only motions whose translations are both at least the minimum long; the others are
		// neither printed nor counted.
		if (minimumTranslation > norm1 || minimumTranslation > norm2)
			continue;
		// The Procrustes translation plays no part here: motions are differences, so only scale
		// and rotation apply.
		const Eigen::Vector3d p = s * r * t2;
		const double normP = p.norm();
		const Eigen::Vector3d e = p - t1;
		const double a = e.norm();
		// Divides by the sequence-1 length, floored at 1e-9; e.g. an error of 2 on a 100 mm motion
		// gives 0.02, printed as 2 %.
		const double relative = a / std::max(norm1, smallestLength);
		// A cosine that is not a number stays one: clamp keeps NaN.
		const double c = std::clamp(t1.dot(p) / (norm1 * normP), -1.0, 1.0);
		// Angle in degrees between the measured and predicted directions: an exact match gives 0,
		// opposite directions give 180.
		const double g = std::acos(c) * 180.0 / pi;
		absErrors.push_back(a);
		relErrors.push_back(relative);
		angleErrors.push_back(g);
		axisErrorSum += e.cwiseAbs();

		out << rule << "\n";
		out << "Motion " << i << " to " << (i + 1) << "\n";
		out << " --- ts1DeltaMotion=[ " << t1.x() << ", " << t1.y() << ", " << t1.z() << " ]---\n";
		out << " --- predDeltaMotion=[ " << p.x() << ", " << p.y() << ", " << p.z() << " ]---\n";
		out << " --- ts2DeltaMotion=[ " << t2.x() << ", " << t2.y() << ", " << t2.z() << " ]---\n";
		out << " --- |ts1Norm|= " << norm1 << " ---\n --- |predNorm|= " << normP << " ---\n";
		out << "--- |ts2Norm|= " << norm2 << " ---\n";
		out << "--- |absError|= " << a << " mm"
			<< " ---\n";
		out << "--- relativeAngle= " << 100.0 * relative << " %"
			<< "\n";
		out << "--- angleError= " << g << " deg"
			<< " ---\n";
		out << rule;
	}

	double rmse = 0.0;
	double maximum = 0.0;
	Eigen::Vector3d mae = Eigen::Vector3d::Zero();
	if (!absErrors.empty())
	{
		const double m = static_cast<double>(absErrors.size());
		double squares = 0.0;
		// Errors of 3 and 4 give mean 3.5, rmse √12.5 ≈ 3.54, median 4 and max 4.
		maximum = absErrors.front();
		for (double a : absErrors)
		{
			squares += a * a;
			maximum = std::max(maximum, a);
		}
		rmse = std::sqrt(squares / m);
		// Per-axis mean of the absolute error components summed during the loop.
		mae = axisErrorSum / m;
	}

	out << "\n";
	out << "Validation summary \n";
	out << "Abs error: mean=" << mean(absErrors) << " mm"
		<< "  rmse=" << rmse << " mm"
		<< "  median=" << median(absErrors) << " mm"
		<< "  max=" << maximum << " mm\n";
	out << "Rel error: mean=" << 100.0 * mean(relErrors) << " %"
		<< "  median=" << 100.0 * median(relErrors) << " %\n";
	out << "Dir error: mean=" << mean(angleErrors) << " deg"
		<< "  median=" << median(angleErrors) << " deg\n";
	out << "Per-axis MAE (|ex|,|ey|,|ez|) mm = " << mae.x() << ", " << mae.y() << ", " << mae.z() << "\n";
	out << rule << "\n";
	out << "Relative Calibration Procutres [Scale]: " << s << "\n";
	out << "Relative Calibration Procutres [Matrix]: \n" << procrustesTransform << "\n";
	out << "Relative Calibration Rigid [Matrix]: \n" << rigidTransform << "\n";
	out << "Scaled Procutres vs Rigid Transformation (per member abs) difference \n"
		<< (procrustesTransform - rigidTransform).cwiseAbs() << "\n";
	return out.str();
}

bool RelativeCalibrationReport::append(const std::string& folder, const std::string& report, std::string& error)
{
	// An empty folder would name a file at the filesystem root, where the report never goes.
	if (!std::filesystem::path(folder).lexically_normal().has_relative_path())
	{
		error = "The validation report was not written: \"outputFilePath\" (\"" + folder +
			"\") names no folder or the filesystem root; choose a writable folder for \"" + fileName + "\"";
		return false;
	}
	// Joined with '/' to the fixed file name. The folder itself is never created, so a missing
	// folder makes the open below fail.
	const std::string path = folder + "/" + fileName;
	std::ofstream file(path, std::ios::out | std::ios::app);
	if (!file)
	{
		error = "The validation report could not be opened for appending: \"" + path +
			"\"; check that the folder in \"outputFilePath\" exists and is writable";
		return false;
	}
	file << report;
	file.close();
	// Checking after close catches write and flush failures that the open alone cannot show.
	if (!file)
	{
		error = "The validation report could not be written completely to \"" + path +
			"\"; check the free space and permissions of the folder in \"outputFilePath\"";
		return false;
	}
	// Cleared on success, so the caller never sees an earlier message.
	error.clear();
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
