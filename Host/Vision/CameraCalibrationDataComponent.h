#pragma once

#include <string>

#include <Eigen/Core>

#include "Host/Data/DataComponent.h"

namespace Kestrova {

/// The intrinsic calibration of the camera that took the images of a set: the
/// 3x3 camera matrix (focal lengths and principal point in pixels) and the five
/// distortion coefficients k1, k2, p1, p2, k3 of the pinhole model with radial
/// and tangential distortion. A fresh component holds zeros, i.e. no calibration.
class CameraCalibrationDataComponent : public DataComponent<CameraCalibrationDataComponent>
{
public:
	using Distortion = Eigen::Matrix<double, 5, 1>;

	CameraCalibrationDataComponent() = default;
	CameraCalibrationDataComponent(const Eigen::Matrix3d& intrinsicMatrix, const Distortion& distortion);

	std::string id() const override { return "CameraCalibrationDataComponent"; }

	const Eigen::Matrix3d& intrinsicMatrix() const { return m_intrinsicMatrix; }
	void setIntrinsicMatrix(const Eigen::Matrix3d& matrix) { m_intrinsicMatrix = matrix; }
	const Distortion& distortion() const { return m_distortion; }
	void setDistortion(const Distortion& distortion) { m_distortion = distortion; }

	bool operator==(const CameraCalibrationDataComponent& other) const
	{
		return m_intrinsicMatrix == other.m_intrinsicMatrix && m_distortion == other.m_distortion;
	}

private:
	Eigen::Matrix3d m_intrinsicMatrix = Eigen::Matrix3d::Zero();
	Distortion m_distortion = Distortion::Zero();
};

}  // namespace Kestrova
