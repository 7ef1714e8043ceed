/*
 * Builds the calibration component from a given camera matrix and distortion vector, keeping
 * copies of both.
 */
#include "Host/Vision/CameraCalibrationDataComponent.h"

namespace Kestrova {

CameraCalibrationDataComponent::CameraCalibrationDataComponent(
	const Eigen::Matrix3d& intrinsicMatrix, const Distortion& distortion)
	: m_intrinsicMatrix(intrinsicMatrix)
	, m_distortion(distortion)
{}

}  // namespace Kestrova
