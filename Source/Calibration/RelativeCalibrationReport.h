#pragma once

#include <string>
#include <vector>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Robotics {

/// The validation report of a relative calibration: for every motion whose
/// two translations are at least the minimum long, the sequence-1 translation
/// predicted from the sequence-2 one by the Procrustes scale and rotation and
/// its errors; then error statistics and the calibration results. Plain text
/// meant for people; nothing reads it back. Stateless.
class RelativeCalibrationReport
{
public:
	static constexpr const char* fileName = "relative_calibration_validation_log.txt";

	/// The report of one run. Only the rotation block of the Procrustes
	/// transform enters the predictions.
	static std::string text(const std::vector<Eigen::Isometry3d>& motions1, const std::vector<Eigen::Isometry3d>& motions2,
		double minimumTranslation, double procrustesScale, const Eigen::Matrix4d& procrustesTransform,
		const Eigen::Matrix4d& rigidTransform);

	/// Appends `report` to the report file in `folder`, creating the file when
	/// missing. Refuses an empty folder or the filesystem root. False, with what
	/// to do in `error`, when nothing or not all was written.
	static bool append(const std::string& folder, const std::string& report, std::string& error);
};

}  // namespace Robotics
}  // namespace Kestrova
