/*
 * Numeric and system helpers for the robotics code. They turn poses given in metres with
 * quaternions into homogeneous matrices in millimetres, copy joint values between Eigen vectors
 * and KDL arrays, compare matrices, and scale or blend rigid displacements through an angle-axis
 * form. They also set thread scheduling and check the kernel. No state is shared except the cached
 * resource directory.
 */
#include "Source/Common/Common.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

#include <pthread.h>
#include <sched.h>

#include <kdl/jntarray.hpp>
#include <urdf_model/pose.h>

#include "Source/Common/IO.h"

namespace Kestrova {
namespace Robotics {
namespace {

// This is the unit-quaternion rotation formula; the upper block is a rotation only when
// x²+y²+z²+w² is 1. Example: (0, 0, 0, 1) at position (0.5, 0, 0) m gives the identity rotation
// and a translation of 500 mm.
Eigen::Matrix4d quaternionPoseToMatrix(double px, double py, double pz, double x, double y, double z, double w)
{
	Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
	matrix(0, 0) = 1 - 2 * y * y - 2 * z * z;
	matrix(0, 1) = 2 * x * y - 2 * z * w;
	matrix(0, 2) = 2 * x * z + 2 * y * w;
	matrix(1, 0) = 2 * x * y + 2 * z * w;
	matrix(1, 1) = 1 - 2 * x * x - 2 * z * z;
	matrix(1, 2) = 2 * y * z - 2 * x * w;
	matrix(2, 0) = 2 * x * z - 2 * y * w;
	matrix(2, 1) = 2 * y * z + 2 * x * w;
	matrix(2, 2) = 1 - 2 * x * x - 2 * y * y;
	matrix(0, 3) = px * 1000.0;
	matrix(1, 3) = py * 1000.0;
	matrix(2, 3) = pz * 1000.0;
	return matrix;
}

}  // namespace

Filesystem::Path roboticResourcesPath()
{
	// Initialised once, thread-safely, on the first call; every call returns a copy of it.
	static const Filesystem::Path directory = IO::roboticResourcesPath();
	return directory;
}

bool makeCurrentThreadSoftRealtime()
{
	// Returns -1 and sets errno on failure, so the shared error path below prints errno in both
	// failure cases.
	int priority = sched_get_priority_max(SCHED_FIFO);
	if (priority != -1)
	{
		sched_param parameters{};
		parameters.sched_priority = priority;
		// pthread_setschedparam reports its failure as the result, not in errno.
		int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
		if (result == 0)
			return true;
		errno = result;
	}
	std::cerr << "Could not set highest scheduling priority for the current thread" << std::endl;
	std::cerr << std::strerror(errno) << std::endl;
	return false;
}

bool hasRealtimeKernel()
{
	std::ifstream file("/sys/kernel/realtime");
	bool realtime = false;
	// Extraction into a bool takes "1" as true and "0" as false. Any other text, or a file that
	// could not be opened, fails the stream, and the check below then gives false.
	file >> realtime;
	return file && realtime;
}

Eigen::Matrix4d urdfPoseToKestrovaMatrix(const urdf::Pose& pose)
{
	return quaternionPoseToMatrix(
		pose.position.x, pose.position.y, pose.position.z, pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w);
}

Eigen::Matrix4d tfPoseToKestrovaMatrix(const Eigen::Vector3d& position, const Eigen::Vector4d& quaternion)
{
	return quaternionPoseToMatrix(
		position.x(), position.y(), position.z(), quaternion(0), quaternion(1), quaternion(2), quaternion(3));
}

void vectorToJointArray(const Eigen::VectorXd& vector, KDL::JntArray& array)
{
	array.resize(static_cast<unsigned int>(vector.size()));
	for (Eigen::Index i = 0; i < vector.size(); ++i)
		array(static_cast<unsigned int>(i)) = vector(i);
}

void jointQuantityToKDLArray(const Eigen::VectorXd& vector, KDL::JntArray& array)
{
	if (static_cast<Eigen::Index>(array.rows()) != vector.size())
		array.resize(static_cast<unsigned int>(vector.size()));
	for (Eigen::Index i = 0; i < vector.size(); ++i)
		array(static_cast<unsigned int>(i)) = vector(i);
}

void jointArrayToVector(const KDL::JntArray& array, Eigen::VectorXd& vector)
{
	vector.resize(array.rows());
	for (unsigned int i = 0; i < array.rows(); ++i)
		vector(i) = array(i);
}

std::optional<double> lInfError(const ConstMatrixRef& a, const ConstMatrixRef& b, double threshold)
{
	if (a.hasNaN() || b.hasNaN())
		return std::nullopt;
	// Example with threshold 1e-3: a = [100] and b = [101] give error 1 and norms 100 and 101, so
	// the result is max(1/101, 1/100) = 0.01. a = [0] and b = [1e-4] have normA below the
	// threshold, so the absolute 1e-4 is returned.
	double error = (a - b).cwiseAbs().maxCoeff();
	double normA = a.cwiseAbs().maxCoeff();
	double normB = b.cwiseAbs().maxCoeff();
	// Equal matrices differ by nothing, also when their norms are zero and the
	// relative quotient would be 0/0.
	if (error == 0.0)
		return 0.0;
	if (normA >= threshold && normB >= threshold)
		return std::max(error / normB, error / normA);
	return error;
}

bool lInfErrorAreEqual(const ConstMatrixRef& a, const ConstMatrixRef& b, double threshold)
{
	auto error = lInfError(a, b, threshold);
	// A NaN in either matrix gives no error value, so the matrices count as unequal.
	return error && threshold > *error;
}

Eigen::Isometry3d scaleDisplacement(double translationFactor, double rotationFactor, const Eigen::Isometry3d& displacement)
{
	// Going through a quaternion gives an angle in [0, pi] with a matching axis, so the factor
	// scales the shortest form of the rotation.
	Eigen::AngleAxisd rotation{Eigen::Quaterniond(displacement.rotation())};
	Eigen::Isometry3d scaled = Eigen::Isometry3d::Identity();
	// Example: 90 degrees about z with rotationFactor 0.5 becomes 45 degrees about z. Translation
	// (4, 0, 0) with translationFactor 0.5 becomes (2, 0, 0).
	scaled.linear() = Eigen::AngleAxisd(rotationFactor * rotation.angle(), rotation.axis()).toRotationMatrix();
	scaled.translation() = translationFactor * displacement.translation();
	return scaled;
}

Eigen::Isometry3d computeVelocity(double milliseconds, const Eigen::Isometry3d& displacement)
{
	// Example: 10 ms gives perSecond = 100, so 2 mm becomes 200 mm/s and 0.01 rad becomes 1 rad/s.
	double perSecond = 1.0 / (milliseconds / 1000.0);
	return scaleDisplacement(perSecond, perSecond, displacement);
}

Eigen::Isometry3d computeDisplacement(double milliseconds, const Eigen::Isometry3d& velocity)
{
	// The inverse scaling: 200 mm/s over 10 ms (0.01 s) gives 2 mm.
	double seconds = milliseconds / 1000.0;
	return scaleDisplacement(seconds, seconds, velocity);
}

Eigen::Isometry3d exponentialSmoothing(double alpha, const Eigen::Isometry3d& first, const Eigen::Isometry3d& second)
{
	// Example with alpha 0.25: the second pose keeps 0.75 of its angle and translation, and the
	// first keeps 0.25. The rotations are multiplied with the second's part on the left, and the
	// translations are summed.
	Eigen::Isometry3d p = scaleDisplacement(1.0 - alpha, 1.0 - alpha, second);
	Eigen::Isometry3d q = scaleDisplacement(alpha, alpha, first);
	Eigen::Isometry3d blended = Eigen::Isometry3d::Identity();
	blended.linear() = p.linear() * q.linear();
	blended.translation() = p.translation() + q.translation();
	if (blended.linear().hasNaN() || blended.translation().hasNaN())
		return Eigen::Isometry3d::Identity();
	return blended;
}

}  // namespace Robotics
}  // namespace Kestrova
