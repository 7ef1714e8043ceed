#pragma once

#include <string>

#include "Host/Config/Configurable.h"
#include "Host/Data/DataList.h"

namespace Kestrova {

class Progress;

/// A unit of work the user runs on a selection of data: configured through its
/// parameters, run by compute(), its results taken by takeOutput().
class Algorithm : public Configurable
{
public:
	enum Status
	{
		Unknown = -1,
		Success = 0,
		Error = 1
	};

	/// What the factory that made the algorithm tells it about itself.
	struct FactoryInfo
	{
		std::string id;
		std::string name;
		DataList inputs;
	};

	Algorithm() = default;
	~Algorithm() override = default;

	virtual void compute() = 0;
	/// Hands the results over to the caller; a second call returns nothing.
	virtual OwningDataList takeOutput() { return {}; }
	virtual void setProgress(Progress* progress) { m_progress = progress; }
	Progress* progress() const { return m_progress; }
	virtual int status() const { return m_status; }
	/// Whether the algorithm may live on when one of its inputs is deleted.
	virtual bool survivesDataDeletion(const Data* /*data*/) const { return false; }

	void setFactoryInfo(const FactoryInfo& info) { m_factoryInfo = info; }
	const FactoryInfo& factoryInfo() const { return m_factoryInfo; }
	const std::string& id() const { return m_factoryInfo.id; }
	const std::string& name() const { return m_factoryInfo.name; }
	const DataList& inputs() const { return m_factoryInfo.inputs; }

protected:
	void setStatus(int status) { m_status = status; }

	int m_status = Unknown;

private:
	Progress* m_progress = nullptr;
	FactoryInfo m_factoryInfo;
};

}  // namespace Kestrova
