#pragma once

#include <memory>
#include <vector>

#include "Host/Data/Data.h"

namespace Kestrova {

class SharedImageSet;

/// An ordered selection of data objects; it owns none of them.
class DataList
{
public:
	DataList() = default;
	DataList(Data* item) { add(item); }
	DataList(std::vector<Data*> items)
		: m_items(std::move(items))
	{}

	void add(Data* item) { m_items.push_back(item); }
	size_t size() const { return m_items.size(); }
	bool empty() const { return m_items.empty(); }
	Data* operator[](size_t index) const { return m_items[index]; }
	Data* at(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
	std::vector<Data*>::const_iterator begin() const { return m_items.begin(); }
	std::vector<Data*>::const_iterator end() const { return m_items.end(); }

	/// The items of dynamic type T, in order.
	template <typename T>
	std::vector<T*> get() const
	{
		std::vector<T*> result;
		for (Data* item : m_items)
			if (auto* typed = dynamic_cast<T*>(item))
				result.push_back(typed);
		return result;
	}
	template <typename T>
	T* getFirst() const
	{
		for (Data* item : m_items)
			if (auto* typed = dynamic_cast<T*>(item))
				return typed;
		return nullptr;
	}

	/// The image sets among the items, in order; a kind or modality other than
	/// 0 keeps only the sets of that kind or modality.
	std::vector<SharedImageSet*> getImages(int kind = 0, int modality = 0) const;

	bool operator==(const DataList& other) const { return m_items == other.m_items; }

private:
	std::vector<Data*> m_items;
};

/// An ordered list that owns its data objects, e.g. the output of an algorithm.
class OwningDataList
{
public:
	OwningDataList() = default;
	explicit OwningDataList(std::unique_ptr<Data> item) { add(std::move(item)); }
	OwningDataList(OwningDataList&&) = default;
	OwningDataList& operator=(OwningDataList&&) = default;

	void add(std::unique_ptr<Data> item)
	{
		if (item)
			m_items.push_back(std::move(item));
	}
	size_t size() const { return m_items.size(); }
	bool empty() const { return m_items.empty(); }
	Data* operator[](size_t index) const { return m_items[index].get(); }
	DataList asDataList() const;

	/// Moves the first item of dynamic type T out of the list.
	template <typename T>
	std::unique_ptr<T> extractFirst()
	{
		for (auto it = m_items.begin(); it != m_items.end(); ++it)
			if (auto* typed = dynamic_cast<T*>(it->get()))
			{
				it->release();
				m_items.erase(it);
				return std::unique_ptr<T>(typed);
			}
		return nullptr;
	}
	/// Moves every item of dynamic type T out of the list, in order.
	template <typename T>
	std::vector<std::unique_ptr<T>> extractAll()
	{
		std::vector<std::unique_ptr<T>> result;
		for (auto it = m_items.begin(); it != m_items.end();)
			if (auto* typed = dynamic_cast<T*>(it->get()))
			{
				it->release();
				it = m_items.erase(it);
				result.emplace_back(typed);
			}
			else
				++it;
		return result;
	}
	std::vector<std::unique_ptr<Data>> extractAll() { return std::move(m_items); }

private:
	std::vector<std::unique_ptr<Data>> m_items;
};

}  // namespace Kestrova
