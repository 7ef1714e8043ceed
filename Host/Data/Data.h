#pragma once

#include <mutex>
#include <string>

#include <Eigen/Core>

#include "Host/Data/DataComponent.h"
#include "Host/Signals/Signal.h"

namespace Kestrova {

/// Anything the host keeps in its data model: a named object with a pose in
/// the scene (its matrix to world) and data components.
///
/// The matrix may be read and written from any thread; the change signal is
/// emitted on the writing thread, after the new value is stored.
class Data
{
public:
	explicit Data(std::string name = "");
	Data(const Data& other);
	Data& operator=(const Data& other) = delete;
	virtual ~Data();

	std::string name() const;
	void setName(const std::string& name);

	/// Kind of data (0 for plain data and robot streams, 9 for tracking streams).
	virtual int kind() const { return 0; }
	virtual int modality() const { return 0; }

	Eigen::Matrix4d matrixToWorld() const;
	/// The data matrix (same as matrixToWorld: the host scene has no hierarchy of frames).
	Eigen::Matrix4d matrix() const { return matrixToWorld(); }
	/// Stores the matrix and emits signalMatrixChanged, also when the value is unchanged.
	virtual void setMatrixToWorld(const Eigen::Matrix4d& matrix);
	void setMatrix(const Eigen::Matrix4d& matrix) { setMatrixToWorld(matrix); }

	DataComponentList& components() { return m_components; }
	const DataComponentList& components() const { return m_components; }

	Signal<Data*> signalMatrixChanged;

private:
	mutable std::mutex m_mutex;
	std::string m_name;
	Eigen::Matrix4d m_matrixToWorld = Eigen::Matrix4d::Identity();
	DataComponentList m_components;
};

}  // namespace Kestrova
