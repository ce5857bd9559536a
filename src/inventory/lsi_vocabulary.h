// Utility paths, command words, report markers and published texts shared by every part of the
// plug-in. Each source file that includes this header holds its own copy of every text; all are
// built while the library loads, before the plug-in object exists. Comparisons are exact and
// case-sensitive, and blanks are part of the texts.
#pragma once

#include <string>

// Line end
static const std::string endLine = "\n";

// Utilities and arguments
static const std::string cfg1030Linux = "./lsicontroller/cfg1030";
// For eLsi1030, LSIRawData writes the controller number right after the command word and adds 1:
// index 0 with GETCONFIG and AD gives "./lsicontroller/cfg1030 GETCONFIG 1 AD".
static const std::string getConfig = "GETCONFIG";
static const std::string getStatus = "GETSTATUS";
static const std::string getControllerOnly = "AD";
static const std::string getLogicalOnly = "LD";
static const std::string getPhysicalOnly = "PD";
// LSIRawData compares the whole program text with this path and the next one when no family is
// given. The double slash counts: with a single one the record would be built as eLsi1030, its
// number raised by 1 and placed after the command word.
static const std::string cfg1064Windows = "lsicontroller//cfggen.exe";
static const std::string cfg1064Linux = "./lsicontroller/cfggen";
// For eLsi1064 the number comes first and stays as it is: index 0 gives "./lsicontroller/cfggen 0
// DISPLAY " followed by the second argument. The last blank remains even if that argument is
// empty.
static const std::string get1064Display = "DISPLAY";
static const std::string opt1064Fru = "zorfru";
static const std::string get1064Status = "STATUS";
static const std::string get1064List = "LIST";
static const std::string hyperwinLinux = "./lsicontroller/hyperlin";
static const std::string ideHexData = "/Ia";
static const std::string ideDriveData = "/Wv";
static const std::string ideArrayData = "/L";
static const std::string ideBiosData = "/V";
static const std::string ideBootDataLin = "/D";

// cfggen enclosure section
static const std::string enclosureDeviceInfo = "Enclosure information";
// Written without a blank, unlike EnclosureNumber1064 ("Enclosure #"). Neither text occurs in the
// other, so the two cannot be exchanged.
static const std::string enclosureNum = "Enclosure#";
static const std::string enclosureLogicalId = "Logical ID";
static const std::string enclosureNumSlots = "Numslots";
static const std::string enclosureStartSlot = "StartSlot";
// TargetID is one word here, so a search for physDeviceSCSIID1064 ("Target ID") does not hit this
// label.
static const std::string enclosureStartTargetID = "Start TargetID";
static const std::string enclosureStartBus = "Start Bus";

// cfg1030 physical-device section and the device types, in the order of their codes
static const std::string physDeviceInfo = "Physical device information";
static const std::string physChannelInfo = "Channel #";
static const std::string physTargetInfo = "Target on SCSI ID";
// The closing blank is part of the marker, so the text after its 12 characters starts directly
// with the device type.
static const std::string physDeviceIsAInfo = "Device is a ";
// Also occurs inside physTargetInfo, controllerInitInfo and logicalPhysicalHDInfoLinux. A plain
// substring search would hit those lines as well, so the longer markers or the position must tell
// them apart.
static const std::string physDeviceSCSIID = "SCSI ID";
// The capital S keeps this from matching inside controllerStatVolumeState ("Volume state").
static const std::string physDeviceState = "State";
// Begins with the whole of logicalDeviceSize, so a search for the shorter text finds this label
// too. The section being read has to decide which one is meant.
static const std::string physDeviceSize = "Size (in MB)/(in sectors)";
static const std::string physDeviceID = "Device ID";
// The list runs downward through the SCSI peripheral device types, from 0Fh here to 00h for the
// hard disk. Types 0Ah and 0Bh share the pre-press text, so 15 texts cover 16 codes.
static const std::string physDeviceTypeOPT = "Optical card reader/writer";
static const std::string physDeviceTypeSHD = "Simplified hard disk";
static const std::string physDeviceTypeEND = "Enclosure services device";
static const std::string physDeviceTypeSAC = "Storage array controller";
static const std::string physDeviceTypeGAP = "Graphics arts pre-press device";
static const std::string physDeviceTypeCOMD = "Communications device";
static const std::string physDeviceTypeMC = "Medium changer";
static const std::string physDeviceTypeOPTMD = "Optical memory device";
static const std::string physDeviceTypeSCAN = "Scanner";
static const std::string physDeviceTypeCD = "CD-ROM";
static const std::string physDeviceTypeWOD = "Write-once device";
static const std::string physDeviceTypePD = "Processor device";
static const std::string physDeviceTypePRNT = "Printer";
static const std::string physDeviceTypeSAD = "Sequential access device";
// The capital H keeps this from matching inside physDeviceTypeSHD ("Simplified hard disk"); a
// comparison that ignored case would confuse the two.
static const std::string physDeviceTypeHD = "Hard disk";

// cfg1030 logical-drive section
static const std::string logicalDeviceInfo = "Logical drive information";
// Shares its first 14 characters, "Logical drive ", with the section heading above and with two
// status markers, so a comparison must reach the last word.
static const std::string logicalVolumeInfoLinux = "Logical drive number";
static const std::string logicalVolumeStatusLinux = "Status of logical drive";
static const std::string logicalRaidInfo = "RAID level";
static const std::string logicalDeviceSize = "Size (in MB)";
static const std::string logicalPhysicalHDInfoLinux = "Physical hard disks (Channel/SCSI ID)";

// cfg1030 controller section and status report (the status markers also serve cfggen)
static const std::string controllerInfo = "Controller information";
static const std::string controllerTypeInfo = "Controller type";
static const std::string controllerMaxPhysDevices = "Maximum physical devices";
// Differs from ideControllerBiosInfo only in the small v.
static const std::string controllerBiosInfo = "BIOS version";
static const std::string controllerOptionRomVersion = "Option ROM version";
static const std::string controllerFirmInfo = "Firmware version";
static const std::string controllerSCSIChanInfo = "SCSI channel description";
static const std::string controllerInitInfo = "Initiator IDs (Channel/SCSI ID)";
static const std::string controllerStatusInfo = "Background command progress status";
static const std::string controllerStatOperationInfo = "Current operation";
static const std::string controllerStatLogicalInProgressInfo = "Logical drive in progress";
// Equal to the next marker for 11 characters, "Volume stat". Shortening either one that far would
// make it match both lines.
static const std::string controllerStatVolumeStatus = "Volume status";
static const std::string controllerStatVolumeState = "Volume state";
static const std::string controllerStatPhysDiskIO = "Physical disk I/Os";
static const std::string controllerStatLogicalDeviceSize = "Logical drive size (in sectors)";
static const std::string controllerStatRemainingSect = "Number of remaining sectors";
static const std::string controllerStatPercentComp = "Percentage complete";

// Published texts: manufacturer, product and the name parts of element identifiers
static const std::string lsi1030Device = "LSI53C1020/1030";
static const std::string lsiManufacturer = "LSI Logic Corporation";
// Same text as lsiScsiController. Changing only one of them would make names built from the two
// differ.
static const std::string lsiControllerDevice = "LSISCSIController";
static const std::string lsiControllerPhysicalDevice = "Physical Device";
static const std::string lsiControllerFirmware = "LSI Firmware";
static const std::string lsiControllerBios = "LSI Bios";
static const std::string lsiDiskFirmware = "LSI Disk Firmware";
static const std::string lsiScsiController = "LSISCSIController";
static const std::string lsiScsiPhysical = "Physical";
static const std::string lsiScsiLogical = "Volume";
static const std::string lsiideMegaDevice = "LSI MegaRaid";
static const std::string lsiideControllerDevice = "LSIIDE Controller";
static const std::string lsiideControllerFirmware = "LSIIDE Firmware";
static const std::string lsiideControllerBios = "LSIIDE Bios";
static const std::string lsiideDiskFirmware = "LSIIDE Disk Firmware";
static const std::string lsiideScsiController = "LSIIDEController";

// cfggen LIST table headings
static const std::string controllerListIocNum = " Ioc#";
static const std::string controllerListDevID = "Dev ID";

// MegaIDE (hyperlin) reports
static const std::string ideLogVolNum = "LOGICAL_ARRAY";
static const std::string ideLogRAIDLevel = "RAID_MODE";
static const std::string ideLogBlockSize = "STRIPE_SIZE";
static const std::string ideLogTotalStripe = "TOTAL_STRIPES";
static const std::string ideLogPhysicalHardDisks = "TOTAL_PHYSICAL_DRIVES";
static const std::string ideLogLogicalArrays = "TOTAL_LOGICAL_ARRAYS";
static const std::string ideLogPhysicalDisk = "PHYSICAL_DRIVE";
static const std::string ideLogPhysicalDiskID = "DRIVE_ID";
static const std::string ideLogPhysicalDiskSize = "DRIVE_SIZE";
static const std::string ideLogLogicalOptions = "OPTIONS";
static const std::string idePhysBusInfo = "PCI Bus";
// A prefix of "Device ID" and "Device is a ", so it is distinctive only within its own report.
static const std::string idePhysTargetID = "Device";
static const std::string idePhysModelStr = "Model String";
// Ends in a blank, as does the next marker; a label followed directly by a colon would not match.
static const std::string idePhysSerialNum = "Serial Number ";
static const std::string idePhysMaxAddSec = "Max. Addressable Sector ";
// The small s in "supported" differs from the MDMA and UDMA labels below and must stay for an
// exact match.
static const std::string idePhysMaxPIOModeSup = "Max PIO Mode supported";
static const std::string idePhysMaxMDMAModeSup = "Max MDMA Mode Supported";
static const std::string idePhysMaxUDMAModeSup = "Max UDMA Mode Supported";
static const std::string idePhysMDMAModeProg = "MDMA Mode Programmed";
static const std::string idePhysUDMAModeProg = "UDMA Mode Programmed";
// Supported and Enabled are separate entries with the same beginning, so the last word decides
// which of them was read.
static const std::string idePhysSMARTFeatureSup = "SMART Feature Supported";
static const std::string idePhysHOSTFeatureSup = "Host Protection Feature Supported";
static const std::string idePhysPwrFeatureSup = "Pwr Mgmt. Feature Supported";
static const std::string idePhysSMARTFeatureEn = "SMART Feature Enabled";
static const std::string idePhysHOSTFeatureEn = "Host Protection Feature Enabled";
static const std::string idePhysPwrFeatureEn = "Pwr Mgmt. Feature Enabled";
static const std::string ideControllerTypeInfo = "LSI MegaIDE";
static const std::string ideControllerBiosInfo = "BIOS Version";
static const std::string ideControllerSuccess = "Success";

// cfggen DISPLAY, STATUS and run messages
static const std::string logical1064DeviceInfo = "IR Volume information";
// A prefix of controllerInitInfo, so it matches that longer label too.
static const std::string controller1064InitInfo = "Initiator IDs";
// Holds the manufacturer label despite the constant's name; the "Device ID" label is physDeviceID.
static const std::string phys1064DeviceID = "Manufacturer";
static const std::string phys1064Model = "Model Number";
static const std::string phys1064Firmware = "Firmware Revision";
static const std::string phys1064ZORFru = "ZOR FRU/CRU";
static const std::string phys1064ZORPartNum = "ZOR Part Number";
static const std::string phys1064Serial = "Serial No";
static const std::string phys1064DriveType = "Drive Type";
static const std::string phys1064Protocol = "Protocol";
static const std::string log1064VolumeID = "Volume ID";
static const std::string log1064VolumeNum = "IR volume";
static const std::string log1064VolumeStat = "Status of volume";
// Counts sectors, whereas logicalDeviceSize is in MB, so the figures need converting before they
// are compared: at 512 bytes a sector, 2048 sectors make 1 MB.
static const std::string log1064VolumeSize = "Volume size (in sectors)";
static const std::string physTargetInfo1064 = "Target on ID #";
static const std::string physInitIDInfo1064 = "Initiator at ID #";
// Also part of logicalPhysicalHDInfo1064 ("Physical hard disks (Target ID)").
static const std::string physDeviceSCSIID1064 = "Target ID";
static const std::string EnclosureNumber1064 = "Enclosure #";
static const std::string SlotNumber1064 = "Slot #";
static const std::string phys1064ConnectorId = "Connector ID";
static const std::string controllerSCSIChanInfo1064 = "Channel description";
static const std::string logicalPhysicalHDInfo1064 = "Physical hard disks (Target ID)";
static const std::string cfggenStop = "Read configuration has been initiated for controller";
static const std::string cfggenNoFind = "controller not found";
static const std::string noLSIController = "no controllers found";
static const std::string mptctlScsi = "couldn't open /dev/mptctl!";

// The SAS2 and SAS3 IR utilities, scanned after cfggen with its commands but without "zorfru",
// and what their later report layout adds
static const std::string sas2ircuLinux = "./lsicontroller/sas2ircu";
static const std::string sas3ircuLinux = "./lsicontroller/sas3ircu";
static const std::string ircuListIndex = " Index";
// The bracket stays open so that the text fits any number: PHY[0] and PHY[12] both begin with it.
static const std::string ircuMemberInfo = "PHY[";
// Contained in cfggenNoFind ("controller not found"), so a search for it also finds that message.
static const std::string ircuNotFound = "not found";
