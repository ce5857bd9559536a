// The NAMESPACE elements of a request's LOCALNAMESPACEPATH for a namespace such as "root/cimv2".
#pragma once

#include <string>

inline std::string NamespaceElements(const std::string& nameSpace) {
    std::string namespaces;
    for (size_t start = 0;;) {
        const size_t slash = nameSpace.find('/', start);
        namespaces += "<NAMESPACE NAME=\"" + nameSpace.substr(start, slash - start) + "\"/>";
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return namespaces;
}
