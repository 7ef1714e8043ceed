/*
 * Tests MarkerDetection on images drawn by renderBoard at a known pose. After setCameraParameters
 * and setMarkerConfiguration, detectMarker looks for the board, and pose returns camera_T_marker
 * together with an error value and the image points. Chessboard poses must be recovered within 1
 * mm and 0.3 degrees from several viewing angles, and a circle board within 1.5 mm at its centre.
 * Images or settings that give no pose must leave pose returning the zero matrix.
 */
#include <cmath>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Host/Vision/MarkerDetection.h"
#include "Tests/Host/Vision/BoardRenderer.h"
#include "Tests/Host/Vision/VisionTestPoses.h"

using namespace Kestrova;
using Testing::cameraMatrix;
using Testing::renderBoard;

namespace {

using Testing::pose;
using Testing::rotation;

// Angle in degrees of the rotation that takes one pose's orientation to the other's.
double angleBetweenDeg(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
	const Eigen::Matrix3d d = a.topLeftCorner<3, 3>().transpose() * b.topLeftCorner<3, 3>();
	return Eigen::AngleAxisd(d).angle() * 180.0 / M_PI;
}

}  // namespace

TEST(MarkerDetection, ChessboardPosesAreRecoveredFromRenderedImages)
{
	// 9 × 6 inner corners 20 mm apart give 54 points spanning 160 × 100 mm.
	const MarkerConfiguration board(MarkerConfiguration::Type::Chessboard, 9, 6, 20.0);
	const Eigen::Matrix3d k = cameraMatrix();
	// Centre of the board: (80, 50) mm in the marker frame.
	const Eigen::Vector3d centre(80, 50, 0);
	struct Case
	{
		const char* what;
		Eigen::Matrix3d r;
		double distance;
	};
	const std::vector<Case> cases = {
		{"facing the camera", Eigen::Matrix3d::Identity(), 600},
		{"tilted about x", rotation(25, Eigen::Vector3d::UnitX()), 650},
		{"tilted about y and turned", rotation(20, Eigen::Vector3d::UnitY()) * rotation(15, Eigen::Vector3d::UnitZ()), 700},
		{"upside down", rotation(180, Eigen::Vector3d::UnitZ()) * rotation(10, Eigen::Vector3d(1, 1, 0)), 600},
		{"turned a quarter", rotation(90, Eigen::Vector3d::UnitZ()) * rotation(15, Eigen::Vector3d::UnitX()), 650},
	};
	for (const Case& c : cases)
	{
		// The board's centre sits on the optical axis at the given distance.
		const Eigen::Matrix4d truth = pose(c.r, Eigen::Vector3d(0, 0, c.distance) - c.r * centre);
		MarkerDetection detection;
		detection.setCameraParameters(k, MarkerDetection::Distortion::Zero());
		detection.setMarkerConfiguration(board);
		ASSERT_TRUE(detection.detectMarker(renderBoard(board, k, truth))) << c.what << ": " << detection.lastError();
		double error = -1.0;
		std::vector<Eigen::Vector2d> points;
		const Eigen::Matrix4d found = detection.pose(&error, &points);
		// One image point per inner corner, 9 × 6 = 54.
		EXPECT_EQ(points.size(), 54u) << c.what;
		EXPECT_GE(error, 0.0) << c.what;
		EXPECT_LT(error, 0.2) << c.what;
		EXPECT_LT((found.topRightCorner<3, 1>() - truth.topRightCorner<3, 1>()).norm(), 1.0) << c.what << "\n" << found;
		EXPECT_LT(angleBetweenDeg(found, truth), 0.3) << c.what << "\n" << found;
	}
}

TEST(MarkerDetection, CircleBoardCentreIsFound)
{
	// 7 × 5 circle centres 25 mm apart span 150 × 100 mm, hence the centre (75, 50).
	const MarkerConfiguration board(MarkerConfiguration::Type::CircleBoard, 7, 5, 25.0);
	const Eigen::Matrix3d k = cameraMatrix();
	const Eigen::Vector3d centre(75, 50, 0);
	const Eigen::Matrix3d r = rotation(15, Eigen::Vector3d(1, -1, 0));
	// The same construction as above places the centre at (10, -5, 700), off the optical axis.
	const Eigen::Matrix4d truth = pose(r, Eigen::Vector3d(10, -5, 700) - r * centre);
	MarkerDetection detection;
	detection.setCameraParameters(k, MarkerDetection::Distortion::Zero());
	detection.setMarkerConfiguration(board);
	ASSERT_TRUE(detection.detectMarker(renderBoard(board, k, truth))) << detection.lastError();
	double error = -1.0;
	const Eigen::Matrix4d found = detection.pose(&error);
	EXPECT_LT(error, 0.5);
	// The grid is symmetric, so only its centre is independent of which end the points start from.
	const Eigen::Vector3d foundCentre = found.topLeftCorner<3, 3>() * centre + found.topRightCorner<3, 1>();
	EXPECT_LT((foundCentre - Eigen::Vector3d(10, -5, 700)).norm(), 1.5);
}

TEST(MarkerDetection, NoMarkerOrNoCalibrationGivesNoPose)
{
	const MarkerConfiguration board(MarkerConfiguration::Type::Chessboard, 9, 6, 20.0);
	const Eigen::Matrix3d k = cameraMatrix();
	// The board origin sits at (-80, -50, 600), so the centre (80, 50) of the 9 × 6 board lies on
	// the optical axis.
	const Eigen::Matrix4d truth = pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(-80, -50, 600));
	struct Case
	{
		const char* what;
		SharedImage image;
		Eigen::Matrix3d k;
		MarkerConfiguration board;
		bool detected;
	};
	// Only the zero camera matrix is still expected to detect the board; even then pose must give
	// nothing.
	const std::vector<Case> cases = {
		{"blank image", SharedImage(640, 480, 1), k, board, false},
		{"empty image", SharedImage(), k, board, false},
		{"board of another size", renderBoard(board, k, truth), k,
			MarkerConfiguration(MarkerConfiguration::Type::Chessboard, 7, 5, 20.0), false},
		{"camera matrix of zeros", renderBoard(board, k, truth), Eigen::Matrix3d::Zero(), board, true},
		{"grid of one point", renderBoard(board, k, truth), k,
			MarkerConfiguration(MarkerConfiguration::Type::Chessboard, 1, 6, 20.0), false},
	};
	for (const Case& c : cases)
	{
		MarkerDetection detection;
		detection.setCameraParameters(c.k, MarkerDetection::Distortion::Zero());
		detection.setMarkerConfiguration(c.board);
		SharedImage drawn;
		// drawn receives an output image whose content is not checked.
		EXPECT_EQ(detection.detectMarker(c.image, &drawn), c.detected) << c.what;
		// 123 is a sentinel that pose must leave untouched when it has no pose to give.
		double error = 123.0;
		EXPECT_EQ(detection.pose(&error), Eigen::Matrix4d::Zero()) << c.what;
		EXPECT_EQ(error, 123.0) << c.what;
		EXPECT_FALSE(detection.lastError().empty()) << c.what;
	}
}
