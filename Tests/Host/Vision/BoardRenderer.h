#pragma once

#include <Eigen/Core>

#include "Host/Vision/MarkerConfiguration.h"
#include "Host/Vision/SharedImage.h"

namespace Kestrova {
namespace Testing {

/// Renders the calibration board of a marker configuration as a pinhole camera
/// with matrix `k` (no distortion) sees it at pose camera_T_marker: black
/// squares (the one diagonally outside the first corner black) or black circles
/// on white, 3 x 3 samples per pixel, a grey 8-bit image.
SharedImage renderBoard(const MarkerConfiguration& board, const Eigen::Matrix3d& k, const Eigen::Matrix4d& camera_T_marker,
	int width = 640, int height = 480);

/// A camera matrix with focal length `f` pixels and the principal point at the
/// centre of a 640 x 480 image.
Eigen::Matrix3d cameraMatrix(double f = 800.0);

}  // namespace Testing
}  // namespace Kestrova
