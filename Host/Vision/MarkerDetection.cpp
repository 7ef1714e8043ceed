/*
 * Finds a chessboard or a symmetric circle grid with OpenCV and estimates the board's pose.
 * detectMarker converts the image to grey and stores the found points and a detected flag in Impl.
 * pose later reads them together with the camera matrix and distortion given to
 * setCameraParameters. Setting a new marker configuration discards the detection, so pose needs a
 * fresh detectMarker afterwards. Each failure leaves its reason in Impl::error for lastError.
 */
#include "Host/Vision/MarkerDetection.h"

#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Host/Vision/SharedImage.h"

namespace Kestrova {
namespace {

/// A matrix of zeros or a non-finite one carries no calibration.
bool isUsableCameraMatrix(const Eigen::Matrix3d& k)
{
	// Requires fx, fy and the bottom-right element to be non-zero, so an all-zero default matrix
	// counts as uncalibrated.
	return k.allFinite() && std::abs(k(0, 0)) > 1e-12 && std::abs(k(1, 1)) > 1e-12 && std::abs(k(2, 2)) > 1e-12;
}

cv::Mat toGrey(const SharedImage& image)
{
	// Wraps the pixels without copying, using the image's stride as the row step; the view is only
	// read from.
	cv::Mat view(image.height(), image.width(), image.channels() == 3 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(image.data()),
		static_cast<size_t>(image.stride()));
	cv::Mat grey;
	if (image.channels() == 3)
		cv::cvtColor(view, grey, cv::COLOR_RGB2GRAY);
	else
		grey = view.clone();
	return grey;
}

}  // namespace

struct MarkerDetection::Impl
{
	MarkerConfiguration configuration;
	Eigen::Matrix3d intrinsicMatrix = Eigen::Matrix3d::Zero();
	Distortion distortion = Distortion::Zero();
	std::vector<cv::Point2f> found;
	bool detected = false;
	// Mutable so the const pose() can record why it gave no result.
	mutable std::string error;

	// Row by row, x along a row and y along a column, z = 0, matching the pattern size (gridWidth,
	// gridHeight) given to the detectors; for example a 9 x 6 board with 20 mm cells gives 54
	// points from (0,0,0) to (160,100,0).
	std::vector<cv::Point3f> boardPoints() const
	{
		std::vector<cv::Point3f> points;
		const float cell = static_cast<float>(configuration.cellSizeMm);
		for (int row = 0; row < configuration.gridHeight; ++row)
			for (int column = 0; column < configuration.gridWidth; ++column)
				points.emplace_back(column * cell, row * cell, 0.0f);
		return points;
	}
};

MarkerDetection::MarkerDetection()
	: m_impl(std::make_unique<Impl>())
{}

MarkerDetection::~MarkerDetection() = default;

void MarkerDetection::setCameraParameters(const Eigen::Matrix3d& intrinsicMatrix, const Distortion& distortion)
{
	m_impl->intrinsicMatrix = intrinsicMatrix;
	m_impl->distortion = distortion;
}

void MarkerDetection::setMarkerConfiguration(const MarkerConfiguration& configuration)
{
	m_impl->configuration = configuration;
	// A detection made for another board no longer applies, so pose() reports none until the next
	// detectMarker.
	m_impl->detected = false;
	m_impl->found.clear();
}

const MarkerConfiguration& MarkerDetection::markerConfiguration() const
{
	return m_impl->configuration;
}

bool MarkerDetection::detectMarker(const SharedImage& image, SharedImage* markerImage)
{
	Impl& d = *m_impl;
	// Reset first so that every early return leaves no stale detection for pose().
	d.detected = false;
	d.found.clear();
	d.error.clear();
	std::string reason;
	if (!d.configuration.isValid(&reason))
	{
		d.error = "The marker configuration describes no board: " + reason;
		return false;
	}
	if (image.empty())
	{
		d.error = "The image is empty";
		return false;
	}

	cv::Mat grey = toGrey(image);
	const cv::Size pattern(d.configuration.gridWidth, d.configuration.gridHeight);
	try
	{
		if (d.configuration.type == MarkerConfiguration::Type::Chessboard)
		{
			d.detected =
				cv::findChessboardCorners(grey, pattern, d.found, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE);
			// Only chessboard corners are refined to sub-pixel accuracy, in an 11 x 11 window
			// (half size 5), stopping after 50 iterations or a move below 1e-4 pixels.
			if (d.detected)
				cv::cornerSubPix(grey, d.found, cv::Size(5, 5), cv::Size(-1, -1),
					cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-4));
		}
		else
			d.detected = cv::findCirclesGrid(grey, pattern, d.found, cv::CALIB_CB_SYMMETRIC_GRID);
	}
	catch (const cv::Exception& e)
	{
		// An OpenCV exception counts as no detection; its message is kept, and the generic reason
		// below is used only when none was set.
		d.detected = false;
		d.error = std::string("Marker detection failed: ") + e.what();
	}
	if (!d.detected)
	{
		// Partial point lists are dropped, so found holds either the whole board or nothing.
		d.found.clear();
		if (d.error.empty())
			d.error = "No marker found in the image";
	}

	if (markerImage)
	{
		cv::Mat colour;
		// The annotated copy starts from the grey image, so a colour input comes back grey with
		// coloured points drawn on it.
		cv::cvtColor(grey, colour, cv::COLOR_GRAY2RGB);
		if (d.detected)
			cv::drawChessboardCorners(colour, pattern, d.found, true);
		*markerImage = SharedImage(colour.cols, colour.rows, 3, colour.data);
	}
	return d.detected;
}

Eigen::Matrix4d MarkerDetection::pose(double* meanReprojectionError, std::vector<Eigen::Vector2d>* imagePoints) const
{
	const Impl& d = *m_impl;
	const Eigen::Matrix4d none = Eigen::Matrix4d::Zero();
	// Filled before the checks, so the caller gets the found points (possibly none) even when no
	// pose follows.
	if (imagePoints)
	{
		imagePoints->clear();
		for (const auto& p : d.found)
			imagePoints->emplace_back(p.x, p.y);
	}
	if (!d.detected)
	{
		d.error = "No marker was detected";
		return none;
	}
	if (!isUsableCameraMatrix(d.intrinsicMatrix) || !d.distortion.allFinite())
	{
		d.error = "The camera matrix is missing or zero; calibrate the camera first";
		return none;
	}

	cv::Mat k(3, 3, CV_64F);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			k.at<double>(r, c) = d.intrinsicMatrix(r, c);
	// The order k1, k2, p1, p2, k3 is OpenCV's five-coefficient layout.
	cv::Mat dist(1, 5, CV_64F);
	for (int i = 0; i < 5; ++i)
		dist.at<double>(0, i) = d.distortion(i);

	const std::vector<cv::Point3f> board = d.boardPoints();
	cv::Mat rvec, tvec;
	std::vector<cv::Point2f> projected;
	try
	{
		// The planar solver needs no initial guess; the iterative one then
		// minimises the reprojection error from its answer.
		if (!cv::solvePnP(board, d.found, k, dist, rvec, tvec, false, cv::SOLVEPNP_IPPE) ||
			!cv::solvePnP(board, d.found, k, dist, rvec, tvec, true, cv::SOLVEPNP_ITERATIVE))
		{
			d.error = "The marker pose could not be estimated";
			return none;
		}
		// Projects with the refined pose to measure how well it fits the found points.
		cv::projectPoints(board, rvec, tvec, k, dist, projected);
	}
	catch (const cv::Exception& e)
	{
		d.error = std::string("The marker pose could not be estimated: ") + e.what();
		return none;
	}

	cv::Mat rotation;
	cv::Rodrigues(rvec, rotation);
	Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			result(r, c) = rotation.at<double>(r, c);
		result(r, 3) = tvec.at<double>(r, 0);
	}
	// A mean of per-point pixel distances, not a root mean square; for example residuals of 0.3
	// and 0.5 px give 0.4.
	double error = 0.0;
	for (size_t i = 0; i < projected.size(); ++i)
		error += std::hypot(projected[i].x - d.found[i].x, projected[i].y - d.found[i].y);
	error /= static_cast<double>(projected.size());
	if (!result.allFinite() || !std::isfinite(error))
	{
		d.error = "The marker pose estimate is not finite";
		return none;
	}
	if (meanReprojectionError)
		*meanReprojectionError = error;
	// Cleared only here, so lastError is empty after a returned pose.
	d.error.clear();
	return result;
}

std::vector<Eigen::Vector3d> MarkerDetection::objectPoints() const
{
	std::vector<Eigen::Vector3d> points;
	for (const auto& p : m_impl->boardPoints())
		points.emplace_back(p.x, p.y, p.z);
	return points;
}

std::string MarkerDetection::lastError() const
{
	return m_impl->error;
}

}  // namespace Kestrova
