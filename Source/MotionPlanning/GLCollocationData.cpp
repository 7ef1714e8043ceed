#include "Source/MotionPlanning/GLCollocationData.h"

#include <map>
#include <mutex>

namespace Kestrova::Robotics::MotionPlanning::Collocation {

GLCollocationData::GLCollocationData(std::size_t n)
{
	auto [nodes, quadratureWeights] = computeLegendreGaussLobattoPointsandWeights(n);
	points = std::move(nodes);
	weights = std::move(quadratureWeights);
	barycentricWeights = computeBarycentricWeights(points);
	firstDerivativeMatrix = computeDerivativeMatrix(points);
}

RowMajorMatrix GLCollocationData::derivativeMatrix(std::size_t order) const
{
	if (order == 1)
	{
		return firstDerivativeMatrix;
	}
	return computeDerivativeMatrix(points, order);
}

double GLCollocationData::lagrangePolynomialEvaluation(const StridedValues& values, double t) const
{
	return computeLagrangePolynomialEvaluation(points, values, barycentricWeights, t);
}

double GLCollocationData::lagrangePolynomialDerivativeEvaluation(const StridedValues& values, double t) const
{
	return computeLagrangePolynomialDerivativeEvaluation(points, values, barycentricWeights, t);
}

// Any thread may ask for tables; the mutex guards the map, and the tables it
// hands out are immutable. Tables are built under the lock, which only the first
// request for each n pays for.
std::shared_ptr<const GLCollocationData> collocationData(std::size_t n)
{
	static std::mutex cacheMutex;
	static std::map<std::size_t, std::shared_ptr<const GLCollocationData>> cache;
	std::lock_guard<std::mutex> lock(cacheMutex);
	std::shared_ptr<const GLCollocationData>& entry = cache[n];
	if (!entry)
	{
		entry = std::make_shared<const GLCollocationData>(n);
	}
	return entry;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Collocation
