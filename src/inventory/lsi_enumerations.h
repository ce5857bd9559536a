// Controller families and the keys of the inventory tables. The numeric values are the ones
// stored and compared; values without an enumerator are never used.
#pragma once

enum eLsiType {
    eLsi1030 = 0,  // LSI53C1020/1030 parallel SCSI, utility cfg1030
    eLsiIDE = 1,   // LSI MegaIDE, utility hyperlin
    eLsi1064 = 3,  // SAS1064, utility cfggen
};

enum eLsiControllerInformation {
    eCtrlNum = 0,
    eCtrlType = 1,
    eCtrlBiosVersion = 2,
    eCtrlFirmwareVersion = 3,
    eCtrlSCSIChannelDescription = 4,
    eCtrlInitiatorIDsFirst = 5,
    eCtrlInitiatorIDsSecond = 6,
    eCtrlCurrentOperation = 7,
    eCtrlLogicalDriveInProgress = 8,
    eCtrlVolumeStatus = 9,
    eCtrlVolumeState = 10,
    eCtrlLogicalDriveSize = 11,
    eCtrlNumRemainingSectors = 12,
    eCtrlPercentComplete = 13,
    eCtrlPhysicalDiskIOs = 14,
    eCtrlVolumeID = 15,
    eCtrlFamilyCode = 16,
    eCtrlSubSysDevID = 17,
    eCtrlEfiBsdVersion = 18,
};

enum eLsiLogicalInformation {
    eLogVolumeNumber = 0,
    eLogVolumeStatus = 1,
    eLogRAIDLevel = 2,
    eLogSize = 3,
    eLogPhysicalHardDisks = 4,
    eLogStripeSize = 5,
    eLogTotalStripe = 6,
    eLogVolumeID = 7,
    // The background operation a SAS STATUS report shows running on the volume, from the
    // report's block of the same volume number; absent when none runs.
    eLogCurrentOperation = 8,
    eLogOperationSize = 9,  // the volume size in sectors, as the block prints it
    eLogRemainingSectors = 10,
    eLogPercentComplete = 11,  // as printed, "4.19%"
};

enum eLsiPhysicalInformation {
    ePhysBus = 0,
    ePhysDeviceType = 1,
    ePhysTargetID = 2,
    ePhysState = 3,
    ePhysMaxMediaSize = 4,
    ePhysInquiryData = 5,
    ePhysIDEBus = 6,
    ePhysDriveStatus = 8,
    ePhysModelString = 10,
    ePhysSerialNumber = 11,
    ePhysMaxAddSector = 12,
    ePhysMaxPIOModeSupport = 13,
    ePhysMaxMDMAModeSupport = 14,
    ePhysMaxUDMAModeSupport = 15,
    ePhysMDMAModeProgrammed = 16,
    ePhysUDMAModeProgrammed = 17,
    ePhysSMARTFeatureSupport = 18,
    ePhysHOSTFeatureSupport = 19,
    ePhysPwrFeatureSupport = 20,
    ePhysSMARTFeatureEnable = 21,
    ePhysHOSTFeatureEnabled = 22,
    ePhysPwrFeatureEnable = 23,
    ePhysIDEDrive = 24,
    ePhysIDEDriveID = 25,
    ePhysIDEFirmwareRevision = 26,
    ePhysModelNumber = 27,
    ePhysFirmwareRevision = 28,
    ePhysSerialNo = 29,
    ePhysSlotID = 30,
    ePhysEnclosureNum = 31,
    ePhysDriveType = 32,
    ePhysConnectorID = 33,
    ePhysProtocol = 34,
    ePhysFruCru = 35,
    ePhysPartNumber = 36,
};

enum eLsiEnclosureInformation {
    eEnclNum = 0,
    eEnclLogicalID = 1,
    eEnclNumSlots = 2,
    eEnclStartSlot = 3,
    eEnclStartTargetID = 4,
    eEnclStartBus = 5,
};
