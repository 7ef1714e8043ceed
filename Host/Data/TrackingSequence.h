#pragma once

#include <vector>

#include <Eigen/Core>

#include "Host/Data/Data.h"

namespace Kestrova {

/// A recorded sequence of poses with time stamps (milliseconds).
class TrackingSequence : public Data
{
public:
	explicit TrackingSequence(std::string name = "")
		: Data(std::move(name))
	{}
	TrackingSequence(const TrackingSequence&) = default;

	int kind() const override { return 10; }

	void add(const Eigen::Matrix4d& matrix) { add(matrix, m_timestamps.empty() ? 0.0 : m_timestamps.back() + 1.0); }
	void add(const Eigen::Matrix4d& matrix, double timestamp)
	{
		m_matrices.push_back(matrix);
		m_timestamps.push_back(timestamp);
	}
	/// Room for `count` poses, so that appending that many does not reallocate.
	void reserve(int count)
	{
		m_matrices.reserve(static_cast<size_t>(count));
		m_timestamps.reserve(static_cast<size_t>(count));
	}
	void clear()
	{
		m_matrices.clear();
		m_timestamps.clear();
	}

	int size() const { return static_cast<int>(m_matrices.size()); }
	bool empty() const { return m_matrices.empty(); }
	using Data::matrix;
	/// The recorded pose, without the sequence's own data matrix applied.
	const Eigen::Matrix4d& rawMatrix(int index) const { return m_matrices.at(static_cast<size_t>(index)); }
	/// The pose in world coordinates: the sequence's data matrix times the recorded pose.
	Eigen::Matrix4d matrix(int index) const { return matrixToWorld() * rawMatrix(index); }
	double timestamp(int index) const { return m_timestamps.at(static_cast<size_t>(index)); }
	const std::vector<double>& timestamps() const { return m_timestamps; }

private:
	std::vector<Eigen::Matrix4d, Eigen::aligned_allocator<Eigen::Matrix4d>> m_matrices;
	std::vector<double> m_timestamps;
};

}  // namespace Kestrova
