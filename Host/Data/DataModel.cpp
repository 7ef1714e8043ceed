/*
 * Keeps the host's data objects in a mutex-guarded vector of owners, in order of addition. Adding
 * and taking check membership by pointer, change the vector under the lock and emit the matching
 * signal outside it, on the caller's thread. Removing is taking and then destroying the result.
 */
#include "Host/Data/DataModel.h"

#include <algorithm>

namespace Kestrova {

DataModel::~DataModel()
{
	// Destroy in reverse order of addition: later data may refer to earlier data.
	while (!m_items.empty())
		m_items.pop_back();
}

bool DataModel::add(Data* data, const std::string& name, Data* /*parent*/)
{
	if (!data || contains(data))
		return false;
	if (!name.empty())
		data->setName(name);
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_items.emplace_back(data);
	}
	signalDataAdded.emitSignal(data);
	return true;
}

bool DataModel::add(std::unique_ptr<Data> data, const std::string& name)
{
	Data* raw = data.get();
	if (!raw || contains(raw))
		return false;
	// Ownership is released only after the checks, so a refused object is still destroyed by the
	// unique_ptr.
	data.release();
	return add(raw, name);
}

bool DataModel::remove(Data* data)
{
	std::unique_ptr<Data> taken = take(data);
	return taken != nullptr;
}

std::unique_ptr<Data> DataModel::take(Data* data)
{
	if (!contains(data))
		return nullptr;
	// Listeners see the object while the model still holds it and it is alive, before it leaves
	// the vector.
	signalDataRemoved.emitSignal(data);
	std::lock_guard<std::mutex> lock(m_mutex);
	auto it = std::find_if(m_items.begin(), m_items.end(), [data](const auto& item) { return item.get() == data; });
	if (it == m_items.end())
		return nullptr;
	std::unique_ptr<Data> taken = std::move(*it);
	m_items.erase(it);
	return taken;
}

bool DataModel::contains(const Data* data) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return std::any_of(m_items.begin(), m_items.end(), [data](const auto& item) { return item.get() == data; });
}

DataList DataModel::all() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	DataList list;
	for (const auto& item : m_items)
		list.add(item.get());
	return list;
}

size_t DataModel::size() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_items.size();
}

}  // namespace Kestrova
