/*
 * Stores a block as an ordered vector of Param entries with a key-to-position index beside it,
 * block attributes in a map and owned sub-blocks in a vector. Each new key enters through
 * paramEntry, which appends and indexes it, and removeParam shifts the index back, so each key's
 * index names its place in the vector. copyFrom snapshots the source and hands it to mergeFrom,
 * which walks parameters, then attributes, then sub-blocks, recursing into paired ones.
 */
#include "Host/Config/Properties.h"

#include <algorithm>

namespace Kestrova {

using PropertiesDetail::CopyOption;

bool Properties::Param::operator==(const Param& other) const
{
	return key == other.key && value == other.value && defaultValue == other.defaultValue && type == other.type &&
		attributes == other.attributes;
}

Properties::Properties(std::string name)
	: m_name(std::move(name))
{}

// Each sub-block is cloned into its own unique_ptr, so the copy shares no block with the source;
// the index is copied as it is because the copied vector keeps the same positions.
Properties::Properties(const Properties& other)
	: m_name(other.m_name)
	, m_params(other.m_params)
	, m_paramIndex(other.m_paramIndex)
	, m_attributes(other.m_attributes)
{
	m_subProperties.reserve(other.m_subProperties.size());
	for (const auto& block : other.m_subProperties)
		m_subProperties.push_back(std::make_unique<Properties>(*block));
}

Properties::Properties(Properties&& other) noexcept = default;

Properties& Properties::operator=(const Properties& other)
{
	if (this != &other)
	{
		// Built aside first: the other block may lie inside this one.
		Properties copy(other);
		*this = std::move(copy);
	}
	return *this;
}

Properties& Properties::operator=(Properties&& other) noexcept = default;
Properties::~Properties() = default;

bool Properties::isEmpty() const
{
	return m_params.empty() && m_attributes.empty() && m_subProperties.empty();
}

void Properties::clear()
{
	m_params.clear();
	m_paramIndex.clear();
	m_attributes.clear();
	m_subProperties.clear();
}

Properties::Param* Properties::findParam(const std::string& key)
{
	const auto found = m_paramIndex.find(key);
	// The pointer points into m_params, so a later append through paramEntry may reallocate the
	// vector and leave it dangling; mergeFrom uses it before the next append.
	return found == m_paramIndex.end() ? nullptr : &m_params[found->second];
}

const Properties::Param* Properties::findParam(const std::string& key) const
{
	// The non-const lookup only reads, so casting const away here changes nothing.
	return const_cast<Properties*>(this)->findParam(key);
}

Properties::Param& Properties::paramEntry(const std::string& key)
{
	if (Param* entry = findParam(key))
		return *entry;
	// A new key has an empty value and no default, so hasParamDefault is false until
	// setParamDefault; with three keys already, it lands at position 3 and is indexed so.
	m_params.push_back(Param{key, {}, std::nullopt, PropertiesDetail::Automatic, {}});
	m_paramIndex.emplace(key, m_params.size() - 1);
	return m_params.back();
}

bool Properties::hasParamDefault(const std::string& key) const
{
	const Param* entry = findParam(key);
	// A recorded default counts even when its text is empty.
	return entry && entry->defaultValue;
}

bool Properties::removeParam(const std::string& key)
{
	const auto found = m_paramIndex.find(key);
	if (found == m_paramIndex.end())
		return false;
	const size_t removed = found->second;
	m_params.erase(m_params.begin() + static_cast<std::ptrdiff_t>(removed));
	m_paramIndex.erase(found);
	// Keys after the removed one move up a place: removing b from a, b, c at 0, 1, 2 leaves c
	// indexed 1. This walks every key, so one removal is linear in their number.
	for (auto& entry : m_paramIndex)
		if (entry.second > removed)
			--entry.second;
	return true;
}

std::vector<std::string> Properties::paramNames() const
{
	std::vector<std::string> names;
	names.reserve(m_params.size());
	for (const Param& p : m_params)
		names.push_back(p.key);
	return names;
}

bool Properties::setParamType(const std::string& key, PropertiesDetail::ParamType type)
{
	Param* entry = findParam(key);
	if (!entry)
		return false;
	entry->type = type;
	return true;
}

PropertiesDetail::ParamType Properties::paramType(const std::string& key) const
{
	const Param* entry = findParam(key);
	return entry ? entry->type : PropertiesDetail::Automatic;
}

bool Properties::setParamAttribute(const std::string& key, const std::string& attribute, const std::string& value)
{
	Param* entry = findParam(key);
	if (!entry)
		return false;
	entry->attributes[attribute] = value;
	return true;
}

bool Properties::setParamAttributes(const std::string& key, const Attributes& attributes)
{
	Param* entry = findParam(key);
	if (!entry)
		return false;
	// Unlike setParamAttribute, which sets one, this drops any attribute of the key that the map
	// lacks.
	entry->attributes = attributes;
	return true;
}

bool Properties::paramAttribute(const std::string& key, const std::string& attribute, std::string& value) const
{
	const Param* entry = findParam(key);
	if (!entry)
		return false;
	auto it = entry->attributes.find(attribute);
	if (it == entry->attributes.end())
		return false;
	value = it->second;
	return true;
}

Properties::Attributes Properties::paramAttributes(const std::string& key) const
{
	const Param* entry = findParam(key);
	return entry ? entry->attributes : Attributes{};
}

void Properties::setAttributes(const Attributes& attributes)
{
	for (const auto& [attribute, value] : attributes)
		m_attributes[attribute] = value;
}

void Properties::setAttribute(const std::string& attribute, const std::string& value)
{
	m_attributes[attribute] = value;
}

bool Properties::attribute(const std::string& attribute, std::string& value) const
{
	auto it = m_attributes.find(attribute);
	if (it == m_attributes.end())
		return false;
	value = it->second;
	return true;
}

bool Properties::removeAttribute(const std::string& attribute)
{
	return m_attributes.erase(attribute) > 0;
}

Properties* Properties::addSubProperties(const std::string& name)
{
	return addSubProperties(std::make_unique<Properties>(name));
}

Properties* Properties::addSubProperties(std::unique_ptr<Properties> block)
{
	if (!block)
		return nullptr;
	m_subProperties.push_back(std::move(block));
	return m_subProperties.back().get();
}

Properties* Properties::subProperties(const std::string& name, bool create)
{
	// Only the first of several same-named sub-blocks is found; the others are reached through
	// allSubProperties.
	for (const auto& block : m_subProperties)
		if (block->name() == name)
			return block.get();
	return create ? addSubProperties(name) : nullptr;
}

const Properties* Properties::subProperties(const std::string& name) const
{
	return const_cast<Properties*>(this)->subProperties(name, false);
}

std::vector<Properties*> Properties::allSubProperties()
{
	std::vector<Properties*> blocks;
	blocks.reserve(m_subProperties.size());
	for (const auto& block : m_subProperties)
		blocks.push_back(block.get());
	return blocks;
}

std::vector<const Properties*> Properties::allSubProperties() const
{
	std::vector<const Properties*> blocks;
	blocks.reserve(m_subProperties.size());
	for (const auto& block : m_subProperties)
		blocks.push_back(block.get());
	return blocks;
}

bool Properties::removeSubProperties(const std::string& name)
{
	auto before = m_subProperties.size();
	// Erase-remove keeps the order of the remaining sub-blocks; pointers to the removed ones
	// dangle afterwards.
	m_subProperties.erase(std::remove_if(m_subProperties.begin(), m_subProperties.end(),
							  [&name](const auto& block) { return block->name() == name; }),
		m_subProperties.end());
	return m_subProperties.size() != before;
}

bool Properties::removeSubProperties(const Properties* block)
{
	// Matches by address, so an equal block elsewhere is not removed.
	auto it = std::find_if(m_subProperties.begin(), m_subProperties.end(), [block](const auto& b) { return b.get() == block; });
	if (it == m_subProperties.end())
		return false;
	m_subProperties.erase(it);
	return true;
}

void Properties::copyFrom(const Properties& other, CopyOptions options, const CopyFilter& filter)
{
	// Merging reads the other block while this one grows; a snapshot keeps that
	// sound when the other block is this one or one of its sub-blocks.
	const Properties snapshot(other);
	mergeFrom(snapshot, options, filter);
}

void Properties::mergeFrom(const Properties& other, CopyOptions options, const CopyFilter& filter)
{
	const bool existingOnly = options.testFlag(CopyOption::ExistingOnly);
	const bool valuesOnly = options.testFlag(CopyOption::ValuesOnly);

	for (const Param& source : other.m_params)
	{
		// The filter is applied only at this level; nested merges receive an empty filter.
		if (filter && !filter(source.key))
			continue;
		Param* target = findParam(source.key);
		if (!target)
		{
			if (existingOnly)
				continue;
			target = &paramEntry(source.key);
		}
		// The value is taken in every mode; ExistingOnly only skips keys this block lacks.
		target->value = source.value;
		if (!valuesOnly)
		{
			// A source key with no default clears this key's default.
			target->defaultValue = source.defaultValue;
			target->type = source.type;
			target->attributes = source.attributes;
		}
	}
	// Block attributes merge: attributes only this block has stay.
	if (!valuesOnly)
		setAttributes(other.m_attributes);
	if (options.testFlag(CopyOption::SkipSubProperties))
		return;

	// The n-th sub-block of a name pairs with the n-th one of the same name here.
	std::map<std::string, size_t> seen;
	for (const auto& source : other.m_subProperties)
	{
		if (filter && !filter(source->name()))
			continue;
		// With sub-blocks x, x in the source and one x here, the first pairs with it (occurrence
		// 0) and the second, at occurrence 1, finds no partner and is appended as a copy unless
		// ExistingOnly.
		size_t occurrence = seen[source->name()]++;
		Properties* target = nullptr;
		// occurrence counts down over this block's same-named sub-blocks and stops at the one in
		// that position.
		for (const auto& block : m_subProperties)
			if (block->name() == source->name() && occurrence-- == 0)
			{
				target = block.get();
				break;
			}
		// Nested merges keep the options, so ValuesOnly and ExistingOnly hold at every depth.
		if (target)
			target->mergeFrom(*source, options, {});
		else if (!existingOnly)
			addSubProperties(std::make_unique<Properties>(*source));
	}
}

bool Properties::operator==(const Properties& other) const
{
	// Parameters compare as an ordered list, so the same keys added in another order make blocks
	// unequal; the index follows from the list and is not compared.
	if (m_name != other.m_name || m_params != other.m_params || m_attributes != other.m_attributes ||
		m_subProperties.size() != other.m_subProperties.size())
		return false;
	for (size_t i = 0; i < m_subProperties.size(); ++i)
		if (*m_subProperties[i] != *other.m_subProperties[i])
			return false;
	return true;
}

}  // namespace Kestrova
