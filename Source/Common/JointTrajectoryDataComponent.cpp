/*
 * Saves and loads a joint trajectory through the host's Properties tree and compares two
 * trajectories. configuration writes the two counts and one sub-block per vector, named by its
 * index. configure reads them back only when every promised entry is present. It builds the new
 * list aside and assigns it at the end, so a failed load leaves the previous positions untouched.
 */
#include "Source/Common/JointTrajectoryDataComponent.h"

#include <cstdint>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "JointTrajectoryDataComponent";

}  // namespace

void JointTrajectoryDataComponent::configuration(Properties* properties) const
{
	DataComponent::configuration(properties);
	if (!properties || m_jointPositions.empty())
		return;
	properties->setParam("numPositions", static_cast<uint64_t>(m_jointPositions.size()));
	// numJoints is taken from the first vector only. A longer later vector still writes all its
	// entries, but configure reads back just numJoints of each.
	properties->setParam("numJoints", static_cast<int64_t>(m_jointPositions.front().size()));
	for (size_t i = 0; i < m_jointPositions.size(); ++i)
	{
		Properties* block = properties->addSubProperties(std::to_string(i));
		for (Eigen::Index j = 0; j < m_jointPositions[i].size(); ++j)
			block->setParam(std::to_string(j), m_jointPositions[i][j]);
	}
}

void JointTrajectoryDataComponent::configure(const Properties* properties)
{
	DataComponent::configure(properties);
	int numPositions = 0;
	int numJoints = 0;
	// A null properties or a missing count keeps the existing positions. numPositions 0 with
	// numJoints present loads an empty list.
	if (!properties || !properties->param("numPositions", numPositions) || !properties->param("numJoints", numJoints))
		return;

	// Vectors grow only as far as the stored entries go, so a count that the block
	// does not back (a corrupt or crafted file) allocates nothing.
	std::vector<Eigen::VectorXd> positions;
	for (int i = 0; i < numPositions; ++i)
	{
		const Properties* block = properties->subProperties(std::to_string(i));
		if (!block)
		{
			Log::log(Log::Warning, logCategory,
				"Stored joint trajectory promises " + std::to_string(numPositions) + " positions but has no entry \"" +
					std::to_string(i) + "\"; the trajectory was not loaded. Save the data again to repair it.");
			return;
		}
		std::vector<double> values;
		for (int j = 0; j < numJoints; ++j)
		{
			double value = 0.0;
			if (!block->param(std::to_string(j), value))
			{
				Log::log(Log::Warning, logCategory,
					"Stored joint trajectory position " + std::to_string(i) + " has no joint " + std::to_string(j) + " of " +
						std::to_string(numJoints) + "; the trajectory was not loaded. Save the data again to repair it.");
				return;
			}
			values.push_back(value);
		}
		// Copies the collected values into a vector of exactly numJoints entries; with numJoints 0
		// each vector is empty.
		positions.push_back(Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size())));
	}
	m_jointPositions = std::move(positions);
}

bool JointTrajectoryDataComponent::operator==(const JointTrajectoryDataComponent& other) const
{
	if (m_jointPositions.size() != other.m_jointPositions.size())
		return false;
	for (size_t i = 0; i < m_jointPositions.size(); ++i)
		if (m_jointPositions[i].size() != other.m_jointPositions[i].size() ||
			!(m_jointPositions[i].array() == other.m_jointPositions[i].array()).all())
			return false;
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
