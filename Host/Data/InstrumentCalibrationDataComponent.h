#pragma once

#include <map>
#include <optional>
#include <string>

#include <Eigen/Core>

#include "Host/Data/DataComponent.h"

namespace Kestrova {

/// Calibration transforms of tracked instruments, attached to a tracking
/// stream or sequence: per key, the 4×4 transform from the instrument's
/// tracked frame to its calibrated frame and the residual error of the
/// calibration that produced it. A key names an instrument, either exactly or
/// as "*-" followed by the instrument name (any tracker's instrument of that
/// name).
///
/// A plain value; not synchronised (owned by its data object's thread).
class InstrumentCalibrationDataComponent : public DataComponent<InstrumentCalibrationDataComponent>
{
public:
	struct Entry
	{
		Eigen::Matrix4d calibration = Eigen::Matrix4d::Identity();
		double error = 0.0;

		bool operator==(const Entry& other) const { return calibration == other.calibration && error == other.error; }
	};

	std::string id() const override { return "InstrumentCalibrationDataComponent"; }

	/// Adds or replaces the entry of the key.
	void setCalibration(const std::string& key, const Eigen::Matrix4d& calibration, double error);
	/// The entry of the key, else of "*-" plus the instrument name; empty when neither exists.
	std::optional<Entry> calibration(const std::string& trackerId, const std::string& instrumentName = "") const;
	bool removeCalibration(const std::string& key);
	const std::map<std::string, Entry>& entries() const { return m_entries; }
	/// Takes every entry of the other component, replacing entries of the same key.
	void merge(const InstrumentCalibrationDataComponent& other);

	/// Writes one sub-block per key ("key", "calibration", "error").
	void configuration(Properties* properties) const override;
	/// Replaces the entries by the sub-blocks that hold a key and a 4×4 matrix.
	void configure(const Properties* properties) override;

	bool operator==(const InstrumentCalibrationDataComponent& other) const { return m_entries == other.m_entries; }

private:
	std::map<std::string, Entry> m_entries;
};

}  // namespace Kestrova
