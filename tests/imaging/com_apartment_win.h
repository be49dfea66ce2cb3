// COM for the WIC tests: the loading thread decodes in the multithreaded
// apartment, the viewer on the single-threaded user-interface thread.
#pragma once

#include <objbase.h>

namespace viewer::test {

class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_MULTITHREADED) : ok_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

}  // namespace viewer::test
