#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Host/Data/Data.h"
#include "Host/Data/DataList.h"
#include "Host/Signals/Signal.h"

namespace Kestrova {

/// The host's data model: owns every data object the user works with.
/// Used from the main thread; the signals are emitted on the caller's thread.
class DataModel
{
public:
	DataModel() = default;
	DataModel(const DataModel&) = delete;
	DataModel& operator=(const DataModel&) = delete;
	~DataModel();

	/// Takes ownership of the data (named when a name is given). Adding null or
	/// an object the model already holds is refused.
	bool add(Data* data, const std::string& name = "", Data* parent = nullptr);
	bool add(std::unique_ptr<Data> data, const std::string& name = "");
	/// Destroys the data object; false when the model does not hold it.
	bool remove(Data* data);
	/// Releases ownership to the caller.
	std::unique_ptr<Data> take(Data* data);
	bool contains(const Data* data) const;
	DataList all() const;
	size_t size() const;

	Signal<Data*> signalDataAdded;
	/// Emitted before the object is destroyed.
	Signal<Data*> signalDataRemoved;

private:
	mutable std::mutex m_mutex;
	std::vector<std::unique_ptr<Data>> m_items;
};

}  // namespace Kestrova
