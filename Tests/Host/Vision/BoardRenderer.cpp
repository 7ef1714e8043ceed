/*
 * Draws a synthetic grey image of a calibration board by casting nine sub-pixel rays per pixel
 * from the camera into the marker plane z = 0 and averaging the board brightness at the points
 * they hit. shade gives the brightness of one point in that plane, renderBoard does the
 * projection, and cameraMatrix supplies intrinsics for a 640 × 480 image.
 */
#include "Tests/Host/Vision/BoardRenderer.h"

#include <cmath>
#include <vector>

#include <Eigen/LU>

namespace Kestrova {
namespace Testing {
namespace {

constexpr double black = 20.0;
constexpr double white = 235.0;

/// Brightness of the board point (x, y) in millimetres, marker frame.
double shade(const MarkerConfiguration& board, double x, double y)
{
	const double c = board.cellSizeMm;
	if (board.type == MarkerConfiguration::Type::Chessboard)
	{
		// Squares are indexed from -1 to the grid size minus one, so a 9 × 6 board has 10 × 7
		// squares and its 9 × 6 inner corners lie at multiples of the cell size from the origin.
		const double ix = std::floor(x / c);
		const double iy = std::floor(y / c);
		if (ix < -1 || iy < -1 || ix > board.gridWidth - 1 || iy > board.gridHeight - 1)
			return white;
		// An even index sum is black, so square (-1, -1), just outside the first corner, is black.
		return std::fmod(std::abs(ix + iy), 2.0) == 0.0 ? black : white;
	}
	// Circles are centred on the grid points, 0 to the grid size minus one, with a radius of 0.3
	// cells.
	const double ix = std::round(x / c);
	const double iy = std::round(y / c);
	if (ix < 0 || iy < 0 || ix > board.gridWidth - 1 || iy > board.gridHeight - 1)
		return white;
	return std::hypot(x - ix * c, y - iy * c) < 0.3 * c ? black : white;
}

}  // namespace

SharedImage renderBoard(
	const MarkerConfiguration& board, const Eigen::Matrix3d& k, const Eigen::Matrix4d& camera_T_marker, int width, int height)
{
	SharedImage image(width, height, 1);
	uint8_t* pixels = image.mutableData();
	const Eigen::Matrix3d kInverse = k.inverse();
	const Eigen::Matrix3d rt = camera_T_marker.topLeftCorner<3, 3>().transpose();
	// -Rᵀ·t is the camera centre expressed in the marker frame, the common origin of every ray.
	const Eigen::Vector3d origin = -rt * camera_T_marker.topRightCorner<3, 1>();
	for (int v = 0; v < height; ++v)
		for (int u = 0; u < width; ++u)
		{
			double sum = 0.0;
			for (int sv = 0; sv < 3; ++sv)
				for (int su = 0; su < 3; ++su)
				{
					const Eigen::Vector3d ray =
						rt * (kInverse * Eigen::Vector3d(u + (su + 0.5) / 3.0 - 0.5, v + (sv + 0.5) / 3.0 - 0.5, 1.0));
					// Solving origin.z + s·ray.z = 0 gives the hit point on the plane z = 0.
					const double s = -origin.z() / ray.z();
					// The negated test also catches NaN, so hits behind the camera and rays
					// parallel to the plane read as white.
					if (!(s > 0.0))
					{
						sum += white;
						continue;
					}
					const Eigen::Vector3d p = origin + s * ray;
					sum += shade(board, p.x(), p.y());
				}
			// The mean of the nine samples is rounded to the nearest grey value.
			pixels[v * width + u] = static_cast<uint8_t>(std::lround(sum / 9.0));
		}
	return image;
}

Eigen::Matrix3d cameraMatrix(double f)
{
	Eigen::Matrix3d k;
	// The principal point (319.5, 239.5) is the centre of a 640 × 480 image whose pixel centres
	// have integer coordinates.
	k << f, 0, 319.5, 0, f, 239.5, 0, 0, 1;
	return k;
}

}  // namespace Testing
}  // namespace Kestrova
