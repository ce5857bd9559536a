// What every instance builder shares: typed values, setting and committing, fresh instances
// with their key properties; and the hand-over of a class to its builder.
#include "publish/cim_value_conversion.h"
#include "publish/instance_builders.h"
#include "publish/published_classes.h"

using namespace NZORVYN20;

namespace lsipublish {

// Turns text into typed CIM values and hands a class to the builder named in its table row.
// buildInstances gathers the class, its key form and the current store's tables into one context
// and calls the builder with it. prepareInstance takes the class, name and key form back out of
// that context to make a keyed instance.
TCIMValue textValue(const std::string& text) { return TCIMValue(text); }

TCIMValue uint8Value(const std::string& text) {
    return TCIMValue(readCIMValue<unsigned char>(text, 0, eLsiValueUint16));
}

TCIMValue uint32Value(const std::string& text) {
    return TCIMValue(readCIMValue<unsigned int>(text, 0, eLsiValueUint32));
}

TCIMValue uint64Value(const std::string& text) {
    return TCIMValue(readCIMValue<unsigned long long>(text, 0, eLsiValueUint64));
}

int sint32Of(const std::string& text) { return readCIMValue<int>(text, 0, eLsiValueSint32); }

// The builder takes the element count and the summed text length up front: "ab" and "cde" give 2
// and 5. Both arguments change if an element is added.
TCIMValue textArrayValue(const std::string& first, const std::string& second) {
    TCIMValue::TTextArrayBuilder elements(2, first.size() + second.size());
    elements.Append(first);
    elements.Append(second);
    return elements.Done();
}

void setProperty(ICIMInstance& instance, const std::string& name, const TCIMValue& value) {
    instance.SetProperty(name, value, TCIMContext());
}

void commit(ICIMInstance& instance) { instance.Commit(TCIMContext()); }

boost::shared_ptr<ICIMInstance> prepareInstance(TBuildContext& context, unsigned int controllerNum,
                                                unsigned int itemIndex,
                                                const std::string& versionText,
                                                const std::string& nameSuffix) {
    // Starts null and is filled by reference, so a caller must test the result before passing
    // *instance to setProperty or commit.
    boost::shared_ptr<ICIMInstance> instance;
    prepareKeyedInstance(*context.target.front(), context.className, context.keys, instance,
                         controllerNum, itemIndex, versionText, nameSuffix);
    return instance;
}

void buildInstances(TClassList::iterator it, TClassList& classes) {
    // The end test has to come first, since dereferencing the end iterator is undefined.
    if (it == classes.end() || !*it) return;
    TLSIInformation* store = TLSIInformation::GetInstance();
    if (!store) return;

    const std::string& className = (*it)->GetName(TCIMContext());
    const TPublishedClass* row = FindPublishedClass(className);
    // An association row leaves builder.instances null, because TClassBuilder's constructors set
    // one pointer each; such a class publishes nothing here.
    if (row == nullptr || !row->builder.instances) return;
    // The builders create instances through a list that starts with the class being filled.
    TClassList target(1, *it);
    TBuildContext context = {target,
                             className,
                             keyFormOf(row),
                             store->controllerTable(),
                             store->rawDataTable(),
                             TLSIInformation::GetControllerType()};
    row->builder.instances(context);
}

}  // namespace lsipublish
